// The platform calls of the shell that a test must be able to replace: the
// message boxes, the save dialog, the locale's date and time texts and the
// file writes. The programs always use the defaults, the real functions.
#pragma once

#include <commdlg.h>
#include <windows.h>

namespace keylark {

struct ShellSeams {
    decltype(&::MessageBoxW) ShowMessageBox = ::MessageBoxW;
    decltype(&::GetSaveFileNameW) RunSaveDialog = ::GetSaveFileNameW;
    decltype(&::GetDateFormatW) FormatDate = ::GetDateFormatW;
    decltype(&::GetTimeFormatW) FormatTime = ::GetTimeFormatW;
    decltype(&::WriteFile) WriteBytes = ::WriteFile;
};

}  // namespace keylark
