// The handheld program's window inside the Pocket PC shell: the menu bar made
// with the window and destroyed with it, the window moved clear of the bar,
// setting changes handed to the shell and a running copy raised with its
// dialogs. These are the handheld's hooks of the shared main window.
#pragma once

#include <windows.h>

namespace keylark {

// WM_CREATE, before anything else: the menu bar from definition 102 of the
// instance, and the shell's activation record; a failed bar leaves none.
void OpenHandheldShell(HWND window, HINSTANCE instance);
// Once the window is made: with a menu bar, the window ends 26 rows higher.
void PlaceAboveMenuBar(HWND window);
void HandleSettingChange(HWND window, WPARAM wParam, LPARAM lParam);
// WM_DESTROY: the menu bar goes with the window.
void CloseHandheldShell(HWND window);

// The menu bar of the window, or nullptr.
HWND MenuBarOf(HWND window);

// The running copy's window comes forward with the dialog open in it, if any:
// the desktop's way of what the Pocket PC does with the handle's low bit set.
BOOL WINAPI BringForwardWithDialogs(HWND running);

}  // namespace keylark
