// The platform calls of the shell that a test must be able to replace: the
// message boxes, the save dialog, the locale's date and time texts, the file
// writes and the registry, where a choice is remembered. The programs always
// use the defaults, the real functions.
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
    decltype(&::RegGetValueW) ReadRegistry = ::RegGetValueW;
    decltype(&::RegSetKeyValueW) WriteRegistry = ::RegSetKeyValueW;
};

}  // namespace keylark
