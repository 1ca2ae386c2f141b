// The Pocket PC shell functions the handheld program relies on, provided on
// a desktop Windows that has no such shell: the menu bar along the bottom of
// the screen, full-screen dialogs with an OK button at the caption, and the
// setting-change handling. The records keep the platform's names and fields;
// their sizes are this platform's, so callers pass sizeof.
#pragma once

#include <windows.h>

#include "handheld_resource_ids.h"

namespace keylark {

// The handheld's portrait screen: the top left 240 x 320 pixels of the desktop.
inline constexpr RECT PocketScreen{0, 0, 240, 320};
// The menu bar's rows along the screen's bottom edge.
inline constexpr int MenuBarHeight = 26;

}  // namespace keylark

struct SHMENUBARINFO {
    DWORD cbSize;  // sizeof(SHMENUBARINFO)
    HWND hwndParent;
    DWORD dwFlags;       // no flag is provided: 0
    UINT nToolBarId;     // the menu-bar definition, an RCDATA resource
    HINSTANCE hInstRes;  // where the definition, its menu and its captions are
    int nBmpId;          // no button images are provided: 0
    int cBmpImages;
    HWND hwndMB;  // out: the menu bar's window
    COLORREF clrBk;
};

// Makes the bar described by the definition along the screen's bottom rows:
// one button per entry, with its caption string; a button with a drop-down
// opens that submenu of the definition's menu, owned by the parent, which
// thus gets WM_INITMENUPOPUP and the chosen command; any other button sends
// its command to the parent. FALSE, with no window made, for a description or
// definition this layer cannot carry out.
BOOL SHCreateMenuBar(SHMENUBARINFO* info);

inline constexpr DWORD SHIDIM_FLAGS = 0x0001;
inline constexpr DWORD SHIDIF_DONEBUTTON = 0x0001;
inline constexpr DWORD SHIDIF_SIZEDLGFULLSCREEN = 0x0004;
inline constexpr DWORD SHIDIF_SIPDOWN = 0x0008;

struct SHINITDLGINFO {
    DWORD dwMask;  // SHIDIM_FLAGS
    HWND hDlg;
    DWORD dwFlags;  // SHIDIF_...
};

// Sizes the dialog to the screen and gives it an OK button at the top right,
// under its caption, which sends IDOK like the platform's caption button. A
// dialog of the style WS_EX_CAPTIONOKBTN gets the same button. There is no
// soft input panel to lower. FALSE for a flag not provided here.
BOOL SHInitDialog(SHINITDLGINFO* info);

// The shell's record of a window's activation and input-panel state.
struct SHACTIVATEINFO {
    DWORD cbSize;  // sizeof(SHACTIVATEINFO)
    HWND hwndLastFocus;
    UINT fSipUp : 1;
    UINT fSipOnDeactivation : 1;
    UINT fActive : 1;
    UINT fReserved : 29;
};

// Does nothing: the Pocket PC shell makes room here for the soft input panel,
// which a desktop has not, and the desktop's own window manager follows
// changes of the work area. TRUE.
BOOL SHHandleWMSettingChange(HWND window, WPARAM wParam, LPARAM lParam, SHACTIVATEINFO* info);
