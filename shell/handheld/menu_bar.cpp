/*
 * Turns a run of 16-bit words into a menu-bar description, and such a description into a popup
 * window filled by a toolbar. CreateMenuBarWindow checks the menu, captions and drop-downs before
 * it makes the window, then hangs a MenuBar record on that window and adds the buttons. The
 * window's user data is the one link to that record. MenuBarProc uses it to open a drop-down or
 * pass a command to the owner, and frees it with the menu when the window goes.
 */
#include "menu_bar.h"

#include <commctrl.h>

#include <array>
#include <memory>

namespace keylark {

namespace {

constexpr wchar_t BarClass[] = L"KeylarkMenuBar";
constexpr std::size_t WordsPerButton = 7;
// Counts the terminating null, so LoadStringW cuts a caption longer than 63 characters.
constexpr std::size_t CaptionCapacity = 64;

// What the bar's window keeps, released with it.
struct MenuBar {
    HWND Owner = nullptr;
    HMENU Menu = nullptr;
    std::vector<MenuBarButton> Buttons;
};

// Null until CreateMenuBarWindow attaches the record, and again once WM_NCDESTROY has cleared it;
// messages sent while the window is being created arrive in the first gap, so callers must test
// for it.
MenuBar* BarOf(HWND bar) {
    return reinterpret_cast<MenuBar*>(GetWindowLongPtrW(bar, GWLP_USERDATA));
}

// The drop-down opens above its button, at the bar's top edge; the owner gets
// WM_INITMENUPOPUP before it shows and the command of the item chosen.
void OpenDropDown(const MenuBar& bar, HWND buttons, WORD command) {
    for (const MenuBarButton& button : bar.Buttons) {
        if (button.Command != command || button.DropDown == NoDropDown) continue;
        RECT place{};
        SendMessageW(buttons, TB_GETRECT, command, reinterpret_cast<LPARAM>(&place));
        // A RECT is mapped as its two corner points, from the toolbar's coordinates to the screen
        // coordinates that TrackPopupMenuEx takes.
        MapWindowPoints(buttons, nullptr, reinterpret_cast<POINT*>(&place), 2);
        TrackPopupMenuEx(GetSubMenu(bar.Menu, button.DropDown),
                         TPM_LEFTALIGN | TPM_BOTTOMALIGN | TPM_LEFTBUTTON, place.left, place.top,
                         bar.Owner, nullptr);
        return;
    }
}

LRESULT CALLBACK MenuBarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    MenuBar* bar = BarOf(window);
    switch (message) {
        case WM_NOTIFY: {
            const auto* notice = reinterpret_cast<const NMTOOLBARW*>(lParam);
            // Other notices carry other structures behind the same NMHDR, so only hdr may be read
            // until the code is known to be TBN_DROPDOWN.
            if (bar == nullptr || notice->hdr.code != TBN_DROPDOWN) break;
            OpenDropDown(*bar, notice->hdr.hwndFrom, static_cast<WORD>(notice->iItem));
            return TBDDRET_DEFAULT;
        }
        case WM_COMMAND:  // a button without a drop-down: its command, as from a menu
            // The high word holds the button's notification code; dropping it, with a zero lParam,
            // gives the owner the form a menu choice has.
            if (bar != nullptr) SendMessageW(bar->Owner, WM_COMMAND, LOWORD(wParam), 0);
            return 0;
        case WM_NCDESTROY:
            // The menu was never set on a window, so the system would not free it with this one.
            // The toolbar, a child window, is already gone when this message comes.
            if (bar != nullptr) DestroyMenu(bar->Menu);
            delete bar;
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            break;
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Every caption and drop-down the definition names must be there.
bool Resolves(const MenuBarRequest& request, HMENU menu,
              std::vector<std::array<wchar_t, CaptionCapacity>>& captions) {
    for (const MenuBarButton& button : request.Definition.Buttons) {
        // One caption is added per button, in order, so AddButtons can pair captions[i] with
        // Buttons[i].
        std::array<wchar_t, CaptionCapacity>& caption = captions.emplace_back();
        if (LoadStringW(request.Resources, button.Caption, caption.data(), CaptionCapacity) <= 0) {
            return false;
        }
        if (button.DropDown != NoDropDown && GetSubMenu(menu, button.DropDown) == nullptr) {
            return false;
        }
    }
    return true;
}

// The buttons are a toolbar's, which takes no focus from the program's window.
HWND AddButtons(HWND window, const MenuBarRequest& request,
                const std::vector<std::array<wchar_t, CaptionCapacity>>& captions) {
    const RECT& place = request.Place;
    // The CCS_ styles stop the toolbar from docking and sizing itself in its parent, so it keeps
    // the rectangle given here: for a place 240 wide and 26 high, 0, 0, 240, 26.
    HWND buttons = CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr,
                                   WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_LIST |
                                       CCS_NODIVIDER | CCS_NORESIZE | CCS_NOPARENTALIGN,
                                   0, 0, place.right - place.left, place.bottom - place.top, window,
                                   nullptr, GetModuleHandleW(nullptr), nullptr);
    if (buttons == nullptr) return nullptr;
    // The toolbar must know the structure size before the first button is added, and the bitmap
    // size must be set before then too.
    SendMessageW(buttons, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    SendMessageW(buttons, TB_SETBITMAPSIZE, 0, MAKELPARAM(0, 0));  // captions only
    for (std::size_t i = 0; i < captions.size(); ++i) {
        const MenuBarButton& button = request.Definition.Buttons[i];
        TBBUTTON entry{};
        // The sign matters: I_IMAGENONE is -2, stored in the definition's word as 0xFFFE. Widened
        // without the cast it would be 65534, an image index.
        entry.iBitmap = static_cast<SHORT>(button.Image);
        entry.idCommand = button.Command;
        entry.fsState = static_cast<BYTE>(button.State);
        entry.fsStyle = static_cast<BYTE>(button.Style);
        entry.iString = reinterpret_cast<INT_PTR>(captions[i].data());  // copied by the toolbar
        SendMessageW(buttons, TB_ADDBUTTONSW, 1, reinterpret_cast<LPARAM>(&entry));
    }
    SendMessageW(buttons, TB_SETBUTTONSIZE, 0, MAKELPARAM(0, place.bottom - place.top));
    return buttons;
}

}  // namespace

std::optional<MenuBarDefinition> ParseMenuBarDefinition(std::span<const WORD> words) {
    if (words.size() < 2) return std::nullopt;
    MenuBarDefinition definition{words[0], {}};
    const std::size_t count = words[1];
    // The announced count is checked before a button is read: two buttons need 2 + 2 * 7 = 16
    // words. Words beyond that are ignored, and a count of 0 gives a bar without buttons.
    if (words.size() < 2 + count * WordsPerButton) return std::nullopt;
    for (std::size_t i = 0; i < count; ++i) {
        const WORD* w = &words[2 + i * WordsPerButton];
        // w[5] is the 0 word and is skipped, so the drop-down comes from w[6]. The second button,
        // i = 1, starts at word 9.
        definition.Buttons.push_back({w[0], w[1], w[2], w[3], w[4], w[6]});
    }
    return definition;
}

HWND CreateMenuBarWindow(const MenuBarRequest& request) {
    HMENU menu = LoadMenuW(request.Resources, MAKEINTRESOURCEW(request.Definition.Menu));
    if (menu == nullptr) return nullptr;
    std::vector<std::array<wchar_t, CaptionCapacity>> captions;
    const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_BAR_CLASSES};
    if (!Resolves(request, menu, captions) || !InitCommonControlsEx(&controls)) {
        DestroyMenu(menu);
        return nullptr;
    }

    // A failed registration (the class is there from an earlier bar) shows up,
    // if at all, as a failed creation.
    WNDCLASSW barClass{};
    barClass.lpfnWndProc = MenuBarProc;
    barClass.hInstance = GetModuleHandleW(nullptr);
    barClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    barClass.lpszClassName = BarClass;
    RegisterClassW(&barClass);

    // Owned by the program's window: above it, and never the active window.
    const RECT& place = request.Place;
    HWND window = CreateWindowExW(WS_EX_NOACTIVATE, BarClass, nullptr, WS_POPUP, place.left,
                                  place.top, place.right - place.left, place.bottom - place.top,
                                  request.Owner, nullptr, GetModuleHandleW(nullptr), nullptr);
    // No record is attached yet, so the menu has to be destroyed by hand here.
    if (window == nullptr) {
        DestroyMenu(menu);
        return nullptr;
    }
    auto bar = std::make_unique<MenuBar>(MenuBar{request.Owner, menu, request.Definition.Buttons});
    // From here the window owns the record and the menu. This comes before AddButtons so that the
    // DestroyWindow on its failure frees both through WM_NCDESTROY; a DestroyMenu there as well
    // would free the menu twice.
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(bar.release()));
    if (AddButtons(window, request, captions) == nullptr) {
        DestroyWindow(window);  // releases the menu
        return nullptr;
    }
    ShowWindow(window, SW_SHOWNOACTIVATE);
    return window;
}

}  // namespace keylark
