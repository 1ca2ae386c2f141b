/*
 * Carries out the Pocket PC shell calls with ordinary desktop windows, after checking the caller's
 * record. SHCreateMenuBar finds the definition's words, has them parsed and passes the result to
 * CreateMenuBarWindow with the screen's bottom strip. SHInitDialog resizes the dialog and adds its
 * OK button.
 */
#include "pocket_shell.h"

#include <span>

#include "menu_bar.h"

namespace {

using keylark::MenuBarHeight;
using keylark::PocketScreen;

constexpr DWORD ProvidedDialogFlags = SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIPDOWN;

// The definition's words, or none when the resource is missing.
std::span<const WORD> DefinitionWords(HINSTANCE instance, UINT id) {
    HRSRC found = FindResourceW(instance, MAKEINTRESOURCEW(id), RT_RCDATA);
    if (found == nullptr) return {};
    const auto* words = static_cast<const WORD*>(LockResource(LoadResource(instance, found)));
    if (words == nullptr) return {};
    // The size in bytes becomes a count of whole words; the span points into the loaded resource
    // and copies nothing.
    return {words, SizeofResource(instance, found) / sizeof(WORD)};
}

// The platform's caption button is a plain OK button here, at the top right
// of the client area, just under the caption; it sends IDOK like the original.
void AddDoneButton(HWND dialog) {
    // A dialog that already has an IDOK control keeps it, so a repeated call adds no second
    // button.
    if (GetDlgItem(dialog, IDOK) != nullptr) return;
    RECT client{};
    GetClientRect(dialog, &client);
    constexpr int width = 36;
    constexpr int height = 20;
    HWND done = CreateWindowExW(0, L"button", L"OK", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON,
                                client.right - width - 2, 2, width, height, dialog,
                                reinterpret_cast<HMENU>(IDOK), GetModuleHandleW(nullptr), nullptr);
    SendMessageW(done, WM_SETFONT, SendMessageW(dialog, WM_GETFONT, 0, 0), FALSE);
}

}  // namespace

BOOL SHCreateMenuBar(SHMENUBARINFO* info) {
    if (info == nullptr || info->cbSize != sizeof(SHMENUBARINFO)) return FALSE;
    info->hwndMB = nullptr;
    if (info->dwFlags != 0 || info->nBmpId != 0 || !IsWindow(info->hwndParent)) return FALSE;
    const auto definition =
        keylark::ParseMenuBarDefinition(DefinitionWords(info->hInstRes, info->nToolBarId));
    if (!definition) return FALSE;
    // With the present sizes the strip runs from row 320 - 26 = 294 to 320, across all 240
    // columns.
    const RECT place{PocketScreen.left, PocketScreen.bottom - MenuBarHeight, PocketScreen.right,
                     PocketScreen.bottom};
    info->hwndMB =
        keylark::CreateMenuBarWindow({info->hwndParent, info->hInstRes, *definition, place});
    return info->hwndMB != nullptr;
}

BOOL SHInitDialog(SHINITDLGINFO* info) {
    if (info == nullptr || !(info->dwMask & SHIDIM_FLAGS) || !IsWindow(info->hDlg)) return FALSE;
    const DWORD flags = info->dwFlags;
    // Refused before anything is moved or added, so a failed call leaves the dialog as it was.
    if (flags & ~ProvidedDialogFlags) return FALSE;
    // Sizing comes first because AddDoneButton places its button from the client area's right
    // edge: at a client width of 240 it starts at 240 - 36 - 2 = 202.
    if (flags & SHIDIF_SIZEDLGFULLSCREEN) {
        MoveWindow(info->hDlg, PocketScreen.left, PocketScreen.top,
                   PocketScreen.right - PocketScreen.left, PocketScreen.bottom - PocketScreen.top,
                   TRUE);
    }
    const bool captionButton = GetWindowLongW(info->hDlg, GWL_EXSTYLE) & WS_EX_CAPTIONOKBTN;
    if ((flags & SHIDIF_DONEBUTTON) || captionButton) AddDoneButton(info->hDlg);
    return TRUE;
}

BOOL SHHandleWMSettingChange(HWND, WPARAM, LPARAM, SHACTIVATEINFO*) {
    return TRUE;
}
