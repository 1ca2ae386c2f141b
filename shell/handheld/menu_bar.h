// The menu bar that SHCreateMenuBar makes: its definition, read from the
// resource's 16-bit words, and its window, a row of buttons owned by the
// program's main window.
#pragma once

#include <windows.h>

#include <optional>
#include <span>
#include <vector>

namespace keylark {

// The drop-down index of a button that opens none.
inline constexpr WORD NoDropDown = 0xFFFF;

struct MenuBarButton {
    WORD Image;  // I_IMAGENONE: the bar has no images
    WORD Command;
    WORD State;     // TBSTATE_ENABLED, or disabled
    WORD Style;     // TBSTYLE_DROPDOWN, TBSTYLE_AUTOSIZE
    WORD Caption;   // string resource
    WORD DropDown;  // submenu of the definition's menu, or NoDropDown
};

struct MenuBarDefinition {
    WORD Menu;  // menu resource holding the drop-downs
    std::vector<MenuBarButton> Buttons;
};

// The menu, the number of buttons, then seven words per button: image,
// command, state, style, caption, a 0 word and drop-down. Nothing for words
// that end before the buttons they announce.
std::optional<MenuBarDefinition> ParseMenuBarDefinition(std::span<const WORD> words);

// The bar as made from the definition.
struct MenuBarRequest {
    HWND Owner;  // gets the commands, and owns the drop-downs and the bar
    HINSTANCE Resources;
    MenuBarDefinition Definition;
    RECT Place;  // in screen coordinates
};

// nullptr when the menu, a caption or a drop-down is missing or the window
// cannot be made. The bar's menu is released with it.
HWND CreateMenuBarWindow(const MenuBarRequest& request);

}  // namespace keylark
