// The desktop program as two real processes, with no capture device: the
// first shows "Unable to initialise Audio" and ends when it is dismissed; a
// second copy started meanwhile brings the first forward and ends at once.
// The build runs this with PULSE_SERVER pointing nowhere: Wine hands the
// programs the sound server of the Unix environment it was started in.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "windows_test_support.h"

namespace {

using keylark::test::AwaitExit;
using keylark::test::StartProgram;

struct ErrorBoxSearch {
    DWORD ProcessId;
    HWND Found;
};

// The "Error" box of the given process, waiting up to ten seconds for it.
HWND AwaitErrorBox(DWORD processId) {
    for (int tries = 0; tries < 500; ++tries) {
        ErrorBoxSearch search{processId, nullptr};
        EnumWindows(
            [](HWND window, LPARAM parameter) -> BOOL {
                auto& s = *reinterpret_cast<ErrorBoxSearch*>(parameter);
                DWORD owner = 0;
                GetWindowThreadProcessId(window, &owner);
                wchar_t caption[16]{};
                GetWindowTextW(window, caption, 16);
                if (owner != s.ProcessId || std::wstring(caption) != L"Error") return TRUE;
                s.Found = window;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&search));
        if (search.Found) return search.Found;
        Sleep(20);
    }
    return nullptr;
}

int CountMainWindows() {
    int count = 0;
    EnumWindows(
        [](HWND window, LPARAM parameter) -> BOOL {
            wchar_t className[16]{};
            GetClassNameW(window, className, 16);
            if (std::wstring(className) == L"KEYLARK") ++*reinterpret_cast<int*>(parameter);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&count));
    return count;
}

TEST(DesktopProgram, OneCopyOnlyAndNoDeviceEndsAfterTheBox) {
    const std::wstring program = keylark::test::ProgramPath("KEYLARK_DESKTOP_EXE");
    ASSERT_FALSE(program.empty()) << "KEYLARK_DESKTOP_EXE names the program";
    ASSERT_EQ(FindWindowW(L"KEYLARK", L"Keylark"), nullptr)
        << "another copy of the program runs in this Wine prefix";

    PROCESS_INFORMATION first = StartProgram(program);
    HWND box = AwaitErrorBox(first.dwProcessId);
    if (box == nullptr) TerminateProcess(first.hProcess, 1);  // it found a sound device
    ASSERT_NE(box, nullptr) << "no \"Error\" box: is PULSE_SERVER pointing at a live server?";
    wchar_t message[64]{};
    GetDlgItemTextW(box, 0xFFFF, message, 64);  // the message box's text
    EXPECT_STREQ(message, L"Unable to initialise Audio");
    HWND running = FindWindowW(L"KEYLARK", L"Keylark");
    ASSERT_NE(running, nullptr);

    // Something else is in front when the second copy starts.
    HWND other = CreateWindowExW(0, L"STATIC", L"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                 100, 100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    SetForegroundWindow(other);
    ASSERT_EQ(GetForegroundWindow(), other);

    EXPECT_EQ(AwaitExit(StartProgram(program)), 0u);
    EXPECT_EQ(CountMainWindows(), 1);
    EXPECT_EQ(GetForegroundWindow(), running);
    DestroyWindow(other);

    // Dismissing the box closes the window, and the program ends with code 0.
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(AwaitExit(first), 0u);
    EXPECT_EQ(CountMainWindows(), 0);
}

}  // namespace
