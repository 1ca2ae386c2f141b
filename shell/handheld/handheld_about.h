// The handheld's About dialog: the desktop's dialog handling, shown
// full-screen with an OK button in its caption.
#pragma once

#include <windows.h>

namespace keylark {

// Modal from dialog template 103 as loaded from the resources, owned by the
// main window. The dialog's result, or -1 when the template is missing.
INT_PTR RunHandheldAbout(HINSTANCE instance, HWND owner);

}  // namespace keylark
