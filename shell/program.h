// The program from start to end: one copy only, the main window, the message
// loop. Both programs' entry points come here with their variant.
#pragma once

#include <windows.h>

#include "shell_variant.h"

namespace keylark {

// Returns the exit code, 0 in every case.
int RunProgram(HINSTANCE instance, int showCommand, const ShellVariant& variant);

}  // namespace keylark
