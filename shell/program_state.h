// Everything the program keeps for its run, in one record owned by the entry
// point; the window procedure finds it through the window's user data.
#pragma once

#include <windows.h>

#include "adaptive_decoding/adaptive_mode.h"
#include "capture/capture_control.h"
#include "core/decoder.h"
#include "display/scope_view.h"
#include "shell_outlet.h"
#include "shell_seams.h"
#include "shell_variant.h"

namespace keylark {

struct ProgramState {
    ProgramState() = default;
    // Names the variant, so a program built with it links no other variant.
    explicit ProgramState(const ShellVariant& variant) : Variant(&variant) {}

    HINSTANCE Instance = nullptr;
    const ShellVariant* Variant = &DesktopShell;
    ShellSeams Seams;

    HWND MainWindow = nullptr;  // also the save dialog's owner
    HWND LogView = nullptr;

    Decoder Decoding;
    AdaptiveMode Adaptive;  // read from the registry when the window opens
    CaptureControl Capture;  // the device's ring and the timer, on the main window
    ScopeView Scope;
    ShellOutlet Outlet{*this};
};

// Save Log for the program: its window owns the dialog, its variant converts.
void SaveProgramLog(ProgramState& program);

}  // namespace keylark
