// The handheld program's entry point.
#include <windows.h>

#include "handheld_variant.h"
#include "program.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE /*previous*/, PWSTR /*commandLine*/,
                    int showCommand) {
    return keylark::RunProgram(instance, showCommand, keylark::HandheldShell);
}
