// Whether Adaptive Decoding is on, remembered between runs in
// HKCU\Software\Keylark, value AdaptiveDecoding (REG_DWORD, 1 on).
#pragma once

#include <windows.h>

#include "shell_seams.h"

namespace keylark {

// On only for a REG_DWORD of 1: a missing or unreadable value, or one of
// another type, size or number, means off, as at a first start.
bool ReadAdaptiveChoice(const ShellSeams& seams);
// Written when the choice changes; a failed write changes nothing else.
void RememberAdaptiveChoice(const ShellSeams& seams, bool on);

}  // namespace keylark
