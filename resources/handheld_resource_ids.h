// Resource and command numbers of the handheld program alone: its menu bar.
// Plain macros, because the resource compiler reads this file too.
#pragma once

// The menu-bar definition, read by SHCreateMenuBar; its buttons open menu 102.
#define IDR_MENUBAR 102

// Captions of the menu bar's buttons
#define IDS_MENUBAR_CONTROL 40006
#define IDS_MENUBAR_ABOUT 40013
#define IDS_MENUBAR_FILTERS 40018

// Commands of the two drop-down buttons; no command of the program answers them.
#define IDM_MENUBAR_CONTROL 40001
#define IDM_MENUBAR_FILTERS 40016

// The Pocket PC's extended dialog style for an OK button in the caption, which
// the desktop's headers lack; the program's shell layer provides the button.
#ifndef WS_EX_CAPTIONOKBTN
#define WS_EX_CAPTIONOKBTN 0x80000000L
#endif
