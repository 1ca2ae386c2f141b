/*
 * Runs the handheld program's main window on the test's own thread, with a fake capture device and
 * fake seams, and drives it as a user would. Open builds a fresh program state and window after
 * closing the one before, and Pump then handles the messages that opening left queued. A tap on
 * the menu bar can block this thread inside a drop-down's or dialog's own loop, so TapWhile lets a
 * second thread watch for that window and post the keys or clicks that close it. DeliverBlock
 * bypasses the capture device and puts samples straight into the decoder's analysis buffer.
 */
#include "handheld_fixture.h"

#include <commctrl.h>

#include <algorithm>
#include <array>
#include <thread>

#include "capture/capture_control.h"
#include "core/processing_cycle.h"
#include "fake_capture.h"
#include "handheld_shell.h"
#include "handheld_variant.h"
#include "main_window.h"
#include "program.h"
#include "shell_fakes.h"
#include "windows_test_support.h"

namespace keylark::test {

namespace {

// Travels through EnumThreadWindows as its LPARAM. A null Title accepts any title, and Found stays
// null unless a window matches.
struct Search {
    const wchar_t* ClassName;
    const wchar_t* Title;
    HWND Found = nullptr;
};

// Returning FALSE ends the enumeration at the first match, TRUE goes on to the next window. Names
// are cut to 63 characters, so a longer ClassName or Title can't match.
BOOL CALLBACK Matches(HWND window, LPARAM parameter) {
    auto& search = *reinterpret_cast<Search*>(parameter);
    std::array<wchar_t, 64> className{}, title{};
    GetClassNameW(window, className.data(), className.size());
    GetWindowTextW(window, title.data(), title.size());
    if (!IsWindowVisible(window) || std::wstring(className.data()) != search.ClassName ||
        (search.Title != nullptr && std::wstring(title.data()) != search.Title)) {
        return TRUE;
    }
    search.Found = window;
    return FALSE;
}

HWND ButtonsOf(HWND bar) {
    return FindWindowExW(bar, nullptr, TOOLBARCLASSNAMEW, nullptr);
}

}  // namespace

HWND FindThreadWindow(DWORD thread, const wchar_t* className, const wchar_t* title) {
    Search search{className, title};
    EnumThreadWindows(thread, Matches, reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

HWND AwaitThreadWindow(DWORD thread, const wchar_t* className, const wchar_t* title) {
    // 500 tries 20 ms apart make the ten seconds. Sleeping without pumping suits the second
    // thread, as the window's thread handles its own messages meanwhile.
    for (int tries = 0; tries < 500; ++tries) {
        if (HWND found = FindThreadWindow(thread, className, title)) return found;
        Sleep(20);
    }
    return nullptr;
}

void HandheldWindowTest::SetUp() {
    Open(HandheldShell);
}

void HandheldWindowTest::TearDown() {
    // A test may have closed the window already, as by choosing Exit.
    if (IsWindow(window)) DestroyWindow(window);
    Pump();
    if (program) ReleaseCaptureBuffers(program->Capture, program->Decoding);
}

void HandheldWindowTest::Open(const ShellVariant& variant, bool firstStart) {
    // Copied before the old program is replaced below, so a second start can find what the first
    // one stored.
    const ShellSeams remembered = program ? program->Seams : ShellSeams{};
    // Does nothing on the first call, when there is neither window nor program. The counters are
    // reset only after it, so the old window's quit code doesn't carry over.
    TearDown();
    Device = {};
    dropDownsOpened_ = 0;
    quitCode = -1;
    program = std::make_unique<ProgramState>(variant);
    program->Instance = GetModuleHandleW(nullptr);
    program->Seams = firstStart ? FakeSeams() : remembered;
    // Must be set before the posted Start/Stop runs in Pump, or capture would go to another wave
    // API.
    program->Capture.Wave.Api = &FakeCaptureApi;
    window = OpenProgram(*program, SW_SHOWNORMAL);
    ASSERT_NE(window, nullptr);
    SetWindowSubclass(window, CountDropDowns, 1, reinterpret_cast<DWORD_PTR>(this));
    Pump();  // the posted Start/Stop
}

void HandheldWindowTest::Pump() {
    test::PumpMessages(quitCode);
}

HWND HandheldWindowTest::MenuBar() const {
    return MenuBarOf(window);
}

// A press and release in the middle of the button, as a stylus tap gives.
void HandheldWindowTest::Tap(WORD command) {
    HWND buttons = ButtonsOf(MenuBar());
    ASSERT_NE(buttons, nullptr);
    RECT place{};
    ASSERT_TRUE(SendMessageW(buttons, TB_GETRECT, command, reinterpret_cast<LPARAM>(&place)));
    const LPARAM middle =
        MAKELPARAM((place.left + place.right) / 2, (place.top + place.bottom) / 2);
    // Sent rather than posted: the toolbar handles the press inside this call, so a loop it starts
    // keeps Tap from returning until that loop ends.
    SendMessageW(buttons, WM_LBUTTONDOWN, MK_LBUTTON, middle);
    SendMessageW(buttons, WM_LBUTTONUP, 0, middle);
    Pump();
}

void HandheldWindowTest::TapWhile(WORD command, const std::function<void()>& user) {
    // Starts before the tap, which may block until this thread closes what opened. The join lets
    // callers read what `user` wrote by reference.
    std::thread second(user);
    Tap(command);
    second.join();
}

DropDownSeen HandheldWindowTest::UseDropDown(WORD button, std::optional<std::wstring> item) {
    DropDownSeen seen;
    // Taken here because inside the lambda it would be the second thread's id, which owns none of
    // these windows.
    const DWORD thread = GetCurrentThreadId();
    TapWhile(button, [&] {
        HWND shown = AwaitThreadWindow(thread, L"#32768", nullptr);
        if (shown == nullptr) return;
        auto menu = reinterpret_cast<HMENU>(SendMessageW(shown, MN_GETHMENU, 0, 0));
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            std::array<wchar_t, 64> text{};
            GetMenuStringW(menu, i, text.data(), text.size(), MF_BYPOSITION);
            seen.Items.emplace_back(text.data());
            if (GetMenuState(menu, i, MF_BYPOSITION) & MF_CHECKED) {
                seen.Checked.push_back(static_cast<WORD>(GetMenuItemID(menu, i)));
            }
            // Separators have empty text and are left out of Greyed.
            if (!seen.Items.back().empty() && (GetMenuState(menu, i, MF_BYPOSITION) & MF_GRAYED)) {
                seen.Greyed.push_back(static_cast<WORD>(GetMenuItemID(menu, i)));
            }
        }
        // The arrow keys step over separators; none found: Escape.
        int downs = 0;
        const auto at = std::find(seen.Items.begin(), seen.Items.end(), item.value_or(L""));
        // Without an item, the search for "" may stop at a separator, so `item` is tested too;
        // downs then stays 0 and Escape is sent.
        if (item && at != seen.Items.end()) {
            // The first Down selects the first item. For "Clear Log" at index 4, behind three
            // items and a separator, this gives 1 + 3 = 4.
            downs =
                1 + static_cast<int>(std::count_if(seen.Items.begin(), at,
                                                   [](const auto& text) { return !text.empty(); }));
        }
        for (int i = 0; i < downs; ++i) PostMessageW(shown, WM_KEYDOWN, VK_DOWN, 0);
        PostMessageW(shown, WM_KEYDOWN, downs > 0 ? VK_RETURN : VK_ESCAPE, 0);
    });
    Pump();  // the chosen command, posted by the drop-down
    return seen;
}

void HandheldWindowTest::DeliverBlock(std::span<const std::int16_t> samples) {
    Decoder& decoder = program->Decoding;
    // A block shorter than BlockLength is followed by silence instead of samples from the block
    // before; a longer one is cut.
    std::fill_n(decoder.Buffers.AnalysisBuffer, decoder.Settings.BlockLength, std::int16_t{0});
    std::copy_n(samples.begin(),
                std::min<std::size_t>(samples.size(), decoder.Settings.BlockLength),
                decoder.Buffers.AnalysisBuffer);
    ++decoder.State.BlockCount;
    ProcessingCycle(decoder, program->Outlet);
    Pump();
}

std::wstring HandheldWindowTest::PaneText() const {
    // One character more for the terminating null, which GetWindowTextW writes but doesn't count;
    // the resize drops it again.
    std::wstring text(GetWindowTextLengthW(program->LogView) + 1, L'\0');
    text.resize(GetWindowTextW(program->LogView, text.data(), static_cast<int>(text.size())));
    return text;
}

LRESULT CALLBACK HandheldWindowTest::CountDropDowns(HWND window, UINT message, WPARAM wParam,
                                                    LPARAM lParam, UINT_PTR, DWORD_PTR self) {
    // Counted and passed on, so the window still refreshes its marks before the drop-down shows.
    if (message == WM_INITMENUPOPUP)
        ++reinterpret_cast<HandheldWindowTest*>(self)->dropDownsOpened_;
    return DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace keylark::test
