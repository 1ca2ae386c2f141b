#include <shlobj.h>
#include <windows.h>

#include "about_dialog.h"
#include "resource_ids.h"
#include "shell_variant.h"

namespace keylark {

namespace {

// The user's Documents folder; empty (the dialog's own choice) if there is none.
std::wstring DocumentsFolder() {
    PWSTR path = nullptr;
    std::wstring folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &path))) folder = path;
    CoTaskMemFree(path);
    return folder;
}

}  // namespace

const ShellVariant DesktopShell{
    // A title bar with system menu and minimise box, and a border that does not resize.
    .WindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
    .WindowWidth = 250,
    .WindowHeight = 320,
    .ClassMenu = MAKEINTRESOURCEW(IDM_KEYLARK),
    .LogViewExStyle = 0,
    .ShowAbout = RunAboutDialog,
    .ConvertLogText = ToLatin1,
    .SaveDialogFolder = DocumentsFolder,
    .Scope = DesktopScopeSizes,
    .ShellCreating = nullptr,
    .ShellCreated = nullptr,
    .SettingChanged = nullptr,
    .ShellDestroying = nullptr,
    .BringForward = SetForegroundWindow,
};

}  // namespace keylark
