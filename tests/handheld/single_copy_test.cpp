// The handheld program as two real processes: with its About dialog open, a
// second copy brings the running one forward with the dialog in front, and
// ends at once with code 0.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "windows_test_support.h"

namespace {

using keylark::test::AwaitExit;
using keylark::test::StartProgram;

struct Search {
    DWORD ProcessId;
    const wchar_t* ClassName;
    const wchar_t* Title;
    HWND Found = nullptr;
    int Count = 0;
};

// The visible top-level windows of the process (any process for 0) with the
// class and title.
Search FindWindows(DWORD processId, const wchar_t* className, const wchar_t* title) {
    Search search{processId, className, title};
    EnumWindows(
        [](HWND window, LPARAM parameter) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(parameter);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            wchar_t name[32]{}, text[32]{};
            GetClassNameW(window, name, 32);
            GetWindowTextW(window, text, 32);
            if ((s.ProcessId == 0 || owner == s.ProcessId) && IsWindowVisible(window) &&
                std::wstring(name) == s.ClassName && std::wstring(text) == s.Title) {
                s.Found = window;
                ++s.Count;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search;
}

HWND AwaitWindow(DWORD processId, const wchar_t* className, const wchar_t* title) {
    for (int tries = 0; tries < 500; ++tries) {
        if (HWND found = FindWindows(processId, className, title).Found) return found;
        Sleep(20);
    }
    return nullptr;
}

// The second copy hands the foreground to the running copy's dialog; that
// copy's thread makes the dialog active when it next takes its messages (a
// window of another process is activated through its own thread), and until
// then the foreground window is none.
HWND AwaitForeground(HWND window) {
    for (int tries = 0; tries < 500 && GetForegroundWindow() != window; ++tries) Sleep(20);
    return GetForegroundWindow();
}

TEST(HandheldProgram, ASecondCopyBringsTheRunningOneForwardWithItsDialog) {
    const std::wstring program = keylark::test::ProgramPath("KEYLARK_HANDHELD_EXE");
    ASSERT_FALSE(program.empty()) << "KEYLARK_HANDHELD_EXE names the program";

    PROCESS_INFORMATION first = StartProgram(program);
    HWND running = AwaitWindow(first.dwProcessId, L"KEYLARK", L"Keylark");
    ASSERT_NE(running, nullptr);
    PostMessageW(running, WM_COMMAND, 40011, 0);  // About, as the menu bar sends it
    HWND about = AwaitWindow(first.dwProcessId, L"#32770", L"About Keylark");
    ASSERT_NE(about, nullptr);

    // Something else is in front when the second copy starts.
    HWND other = CreateWindowExW(0, L"STATIC", L"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                 100, 100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    SetForegroundWindow(other);
    ASSERT_EQ(GetForegroundWindow(), other);

    EXPECT_EQ(AwaitExit(StartProgram(program)), 0u);
    EXPECT_EQ(FindWindows(0, L"KEYLARK", L"Keylark").Count, 1);
    EXPECT_EQ(AwaitForeground(about), about);
    DestroyWindow(other);

    // The dialog's OK, then the window closed: the program ends with code 0.
    PostMessageW(GetDlgItem(about, IDOK), BM_CLICK, 0, 0);
    for (int tries = 0; tries < 500 && IsWindow(about); ++tries) Sleep(20);
    EXPECT_FALSE(IsWindow(about));
    PostMessageW(running, WM_CLOSE, 0, 0);
    EXPECT_EQ(AwaitExit(first), 0u);
}

}  // namespace
