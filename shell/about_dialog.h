// The About dialog (dialog 103): the icon, the version and the maker's notice.
#pragma once

#include <windows.h>

namespace keylark {

// Ends with 1 on OK (Enter) and with 0 on the close box; Escape does nothing.
INT_PTR CALLBACK AboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The desktop's way: modal from the resource template, owned by the main
// window. Returns the dialog's result.
INT_PTR RunAboutDialog(HINSTANCE instance, HWND owner);

}  // namespace keylark
