// Save Log: the decoded log, under a line with the date and time, written as
// 8-bit text to a file the user names in the save dialog.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "core/text_state.h"
#include "shell_seams.h"

namespace keylark {

// Turns text into the bytes the log file holds; each program has its own.
using LogTextConversion = std::string (*)(std::wstring_view text);

// The desktop's conversion (Latin1Bytes, log_text.h).
std::string ToLatin1(std::wstring_view text);

struct LogExport {
    HWND Owner = nullptr;  // the save dialog's owner: the main window
    const ShellSeams* Seams = nullptr;
    LogTextConversion Convert = ToLatin1;
    std::wstring InitialFolder;  // where the save dialog starts; empty: the platform's choice
};

// Asks for a file name and writes the header line and the log to it. The log
// is read after the dialog closes: decoding goes on while it is open. Failures
// are told to the user in message boxes; a cancelled dialog does nothing.
void SaveLog(const LogExport& how, const TextState& text);

}  // namespace keylark
