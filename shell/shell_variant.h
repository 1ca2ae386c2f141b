// What the desktop and the handheld shells do differently, as data and a few
// hooks; everything else of the shell is shared.
#pragma once

#include <windows.h>

#include <string>

#include "display/scope_layout.h"
#include "log_export.h"

namespace keylark {

struct ShellVariant {
    DWORD WindowStyle;
    int WindowWidth;  // outer size, or CW_USEDEFAULT for the platform's
    int WindowHeight;
    LPCWSTR ClassMenu;     // the window's menu bar resource; none where a shell bar replaces it
    DWORD LogViewExStyle;  // extended style of the text pane
    INT_PTR (*ShowAbout)(HINSTANCE instance, HWND owner);
    LogTextConversion ConvertLogText;    // the log file's 8-bit text
    std::wstring (*SaveDialogFolder)();  // where the save dialog starts
    ScopeSizes Scope;                    // the large-type font and the menu bar's rows

    // Where a platform shell manages the window around ours (the handheld's
    // menu bar): each hook is null on the desktop, which has no such shell.
    void (*ShellCreating)(HWND window, HINSTANCE instance);  // first thing in WM_CREATE
    void (*ShellCreated)(HWND window);  // after creation, before the window is shown
    void (*SettingChanged)(HWND window, WPARAM wParam, LPARAM lParam);  // WM_SETTINGCHANGE
    void (*ShellDestroying)(HWND window);      // in WM_DESTROY, after capture is closed
    BOOL(WINAPI* BringForward)(HWND running);  // raises the copy already running
};

// The desktop program's: a 250 x 320 window with a fixed border and menu 102.
extern const ShellVariant DesktopShell;

}  // namespace keylark
