// The main window: its class, its creation and its messages, each routed to
// a small handler.
#pragma once

#include <windows.h>

#include <array>

namespace keylark {

struct ProgramState;

// Strings 3 and 1: the class and the title by which a running copy is found.
struct WindowNames {
    std::array<wchar_t, 100> ClassName{};
    std::array<wchar_t, 100> Title{};
};
WindowNames LoadWindowNames(HINSTANCE instance);

// Registers the class, creates and shows the window, writes the pane's first
// line and posts Start/Stop, so capture starts once messages are handled.
// nullptr when the window could not be created.
HWND OpenMainWindow(ProgramState& program, int showCommand);

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace keylark
