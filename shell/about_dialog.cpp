#include "about_dialog.h"

#include "resource_ids.h"

namespace keylark {

INT_PTR CALLBACK AboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM /*lParam*/) {
    switch (message) {
        case WM_INITDIALOG:
            return TRUE;  // the default focus
        case WM_COMMAND:
            // Only OK ends it: the Cancel that Escape sends is left alone.
            if (LOWORD(wParam) != IDOK) return FALSE;
            EndDialog(dialog, 1);
            return TRUE;
        case WM_CLOSE:
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        default:
            return FALSE;
    }
}

INT_PTR RunAboutDialog(HINSTANCE instance, HWND owner) {
    return DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_ABOUTBOX), owner, AboutDialogProc, 0);
}

}  // namespace keylark
