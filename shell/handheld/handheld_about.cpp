#include "handheld_about.h"

#include "about_dialog.h"
#include "pocket_shell.h"
#include "resource_ids.h"

namespace keylark {

namespace {

// On initialisation the shell sizes the dialog to the screen, adds the OK
// button and lowers the input panel; everything else is the desktop's.
INT_PTR CALLBACK HandheldAboutProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SHINITDLGINFO shell{SHIDIM_FLAGS, dialog,
                            SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIPDOWN};
        SHInitDialog(&shell);
    }
    return AboutDialogProc(dialog, message, wParam, lParam);
}

}  // namespace

INT_PTR RunHandheldAbout(HINSTANCE instance, HWND owner) {
    HRSRC found = FindResourceW(instance, MAKEINTRESOURCEW(IDD_ABOUTBOX), RT_DIALOG);
    if (found == nullptr) return -1;
    const auto* dialog =
        static_cast<const DLGTEMPLATE*>(LockResource(LoadResource(instance, found)));
    if (dialog == nullptr) return -1;
    return DialogBoxIndirectParamW(instance, dialog, owner, HandheldAboutProc, 0);
}

}  // namespace keylark
