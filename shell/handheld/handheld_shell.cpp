#include "handheld_shell.h"

#include <memory>

#include "pocket_shell.h"
#include "resource_ids.h"

namespace keylark {

namespace {

constexpr wchar_t ShellProperty[] = L"Keylark.HandheldShell";

// Kept for the life of the main window, on the window itself.
struct PocketWindow {
    HWND MenuBar = nullptr;
    SHACTIVATEINFO Activation{};  // written by the shell alone
};

PocketWindow* ShellOf(HWND window) {
    return static_cast<PocketWindow*>(GetPropW(window, ShellProperty));
}

}  // namespace

void OpenHandheldShell(HWND window, HINSTANCE instance) {
    auto shell = std::make_unique<PocketWindow>();
    shell->Activation.cbSize = sizeof(SHACTIVATEINFO);
    SHMENUBARINFO bar{};
    bar.cbSize = sizeof(SHMENUBARINFO);
    bar.hwndParent = window;
    bar.nToolBarId = IDR_MENUBAR;
    bar.hInstRes = instance;
    if (SHCreateMenuBar(&bar)) shell->MenuBar = bar.hwndMB;
    if (SetPropW(window, ShellProperty, shell.get())) shell.release();
}

// As the Pocket PC shell expects: from the top left corner, the right edge as
// the width and the bottom less the bar as the height. A window from the
// screen's top shrinks by the bar; one lower down keeps its bottom edge.
void PlaceAboveMenuBar(HWND window) {
    const PocketWindow* shell = ShellOf(window);
    if (shell == nullptr || shell->MenuBar == nullptr) return;
    RECT outer{};
    GetWindowRect(window, &outer);
    MoveWindow(window, outer.left, outer.top, outer.right, outer.bottom - MenuBarHeight, FALSE);
}

void HandleSettingChange(HWND window, WPARAM wParam, LPARAM lParam) {
    if (PocketWindow* shell = ShellOf(window)) {
        SHHandleWMSettingChange(window, wParam, lParam, &shell->Activation);
    }
}

void CloseHandheldShell(HWND window) {
    std::unique_ptr<PocketWindow> shell(ShellOf(window));
    RemovePropW(window, ShellProperty);
    // Called with no bar too, like the Pocket PC program; that call just fails.
    DestroyWindow(shell ? shell->MenuBar : nullptr);
}

HWND MenuBarOf(HWND window) {
    const PocketWindow* shell = ShellOf(window);
    return shell ? shell->MenuBar : nullptr;
}

BOOL WINAPI BringForwardWithDialogs(HWND running) {
    return SetForegroundWindow(GetLastActivePopup(running));
}

}  // namespace keylark
