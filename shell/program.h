// The program from start to end: one copy only, the main window, the message
// loop. Both programs' entry points come here with their variant.
#pragma once

#include <windows.h>

#include "shell_variant.h"

namespace keylark {

struct ProgramState;

// Returns the exit code, 0 in every case.
int RunProgram(HINSTANCE instance, int showCommand, const ShellVariant& variant);

// Puts the program together and opens it: the remembered decoding mode,
// capture wired to the adaptive decoder and to what the user is told of the
// input device, the main window shown, the pane's first line, and Start/Stop
// posted so capture starts once messages are handled. nullptr when the
// window could not be created.
HWND OpenProgram(ProgramState& program, int showCommand);

}  // namespace keylark
