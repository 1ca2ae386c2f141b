// keylark_probe: looks at a running Keylark program from outside, through its
// windows, as a user's tools would; the program has no test hooks.
//
//   keylark_probe wait    waits until the main window is there
//   keylark_probe pane    prints the text pane's text (UTF-8, line feeds)
//   keylark_probe watch   until the window goes, prints a line "MS LENGTH" each
//                         time the pane's length changes: the wall clock in
//                         milliseconds since 1970 and the new length
//   keylark_probe close   asks the main window to close
//
// Exit status 0, or 1 when there is no Keylark window (after ten seconds for
// wait) or no pane in it, which is said on standard error.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace {

HWND FindKeylark() {
    return FindWindowW(L"KEYLARK", L"Keylark");
}

HWND AwaitKeylark() {
    for (int tries = 0; tries < 500; ++tries) {
        if (HWND window = FindKeylark()) return window;
        Sleep(20);
    }
    return nullptr;
}

// The pane is the main window's edit child; its text is read across the
// process boundary with WM_GETTEXT, which the system marshals.
HWND PaneOf(HWND window) {
    HWND pane = FindWindowExW(window, nullptr, L"Edit", nullptr);
    if (pane == nullptr) std::fputs("keylark_probe: the Keylark window has no text pane\n", stderr);
    return pane;
}

HWND Found(HWND window) {
    if (window == nullptr) std::fputs("keylark_probe: no Keylark window\n", stderr);
    return window;
}

// The same clock as the host's `date +%s%3N`.
long long UnixMilliseconds() {
    FILETIME now{};
    GetSystemTimePreciseAsFileTime(&now);
    const long long ticks = (static_cast<long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    constexpr long long UnixEpochMs = 11644473600000LL;  // 1601 to 1970
    return ticks / 10000 - UnixEpochMs;
}

// Polls every 5 ms: a character's arrival is known to that much.
int WatchPane(HWND window) {
    HWND pane = PaneOf(window);
    if (pane == nullptr) return 1;
    LRESULT shown = -1;
    while (IsWindow(pane)) {
        const LRESULT length = SendMessageW(pane, WM_GETTEXTLENGTH, 0, 0);
        if (length != shown) {
            std::printf("%lld %lld\n", UnixMilliseconds(), static_cast<long long>(length));
            std::fflush(stdout);
            shown = length;
        }
        Sleep(5);
    }
    return 0;
}

int PrintPane(HWND window) {
    HWND pane = PaneOf(window);
    if (pane == nullptr) return 1;
    const LRESULT length = SendMessageW(pane, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(SendMessageW(pane, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data())));
    std::wstring lines;
    for (wchar_t c : text) {
        if (c != L'\r') lines += c;
    }
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, lines.data(), static_cast<int>(lines.size()),
                                          nullptr, 0, nullptr, nullptr);
    std::string utf8(bytes, '\0');
    WideCharToMultiByte(CP_UTF8, 0, lines.data(), static_cast<int>(lines.size()), utf8.data(),
                        bytes, nullptr, nullptr);
    _setmode(_fileno(stdout), _O_BINARY);  // the line feeds as they are
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view command = argc == 2 ? argv[1] : "";
    if (command == "wait") return Found(AwaitKeylark()) ? 0 : 1;
    if (command != "pane" && command != "watch" && command != "close") {
        std::fputs("usage: keylark_probe wait|pane|watch|close\n", stderr);
        return 2;
    }
    HWND window = Found(FindKeylark());
    if (window == nullptr) return 1;
    if (command == "pane") return PrintPane(window);
    if (command == "watch") return WatchPane(window);
    return PostMessageW(window, WM_CLOSE, 0, 0) ? 0 : 1;
}
