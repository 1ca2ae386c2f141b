// The handheld program's shell variant.
#pragma once

#include <string>
#include <string_view>

#include "shell_variant.h"

namespace keylark {

// The handheld's conversion of the log to 8-bit text: the platform's own
// multibyte conversion in the system code page, "?" for what it cannot hold.
std::string ToPlatformMultibyte(std::wstring_view text);

// A full-screen window with no menu of its own, the shell's menu bar under it
// and the About dialog full-screen.
extern const ShellVariant HandheldShell;

}  // namespace keylark
