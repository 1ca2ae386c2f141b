#include "handheld_variant.h"

#include <shlobj.h>
#include <windows.h>

#include <array>

#include "handheld_about.h"
#include "handheld_shell.h"
#include "pocket_shell.h"

namespace keylark {

namespace {

static_assert(HandheldScopeSizes.MenuBarAllowance == MenuBarHeight,
              "the display leaves the menu bar's rows undrawn");

// The handheld's "\My Documents": the folder the platform keeps for the
// user's documents; empty (the dialog's own choice) if there is none.
std::wstring MyDocuments() {
    std::array<wchar_t, MAX_PATH> folder{};
    if (!SHGetSpecialFolderPathW(nullptr, folder.data(), CSIDL_PERSONAL, FALSE)) return {};
    return folder.data();
}

}  // namespace

std::string ToPlatformMultibyte(std::wstring_view text) {
    if (text.empty()) return {};
    const int length = static_cast<int>(text.size());
    const int bytes = WideCharToMultiByte(CP_ACP, 0, text.data(), length, nullptr, 0, "?", nullptr);
    std::string converted(bytes, '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), length, converted.data(), bytes, "?", nullptr);
    return converted;
}

const ShellVariant HandheldShell{
    // No caption, no border: the whole screen. A top-level window that is not
    // a popup would get a caption on the desktop.
    .WindowStyle = WS_POPUP | WS_VISIBLE,
    .WindowWidth = PocketScreen.right - PocketScreen.left,
    .WindowHeight = PocketScreen.bottom - PocketScreen.top,
    .ClassMenu = nullptr,  // the commands come from the shell's menu bar
    .LogViewExStyle = WS_EX_NOACTIVATE,
    .ShowAbout = RunHandheldAbout,
    .ConvertLogText = ToPlatformMultibyte,
    .SaveDialogFolder = MyDocuments,
    .Scope = HandheldScopeSizes,
    .ShellCreating = OpenHandheldShell,
    .ShellCreated = PlaceAboveMenuBar,
    .SettingChanged = HandleSettingChange,
    .ShellDestroying = CloseHandheldShell,
    .BringForward = BringForwardWithDialogs,
};

}  // namespace keylark
