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

// Registers the class and creates the window over the program's record (the
// window's creation makes the scope and the text pane). nullptr when the
// window could not be created.
HWND CreateMainWindow(ProgramState& program);

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace keylark
