// What the user is told when the input device goes away and comes back: a
// line of the text pane each time (not the log, which holds decoded words
// alone), and the status line meanwhile.
#pragma once

#include "capture/capture_control.h"

namespace keylark {

struct ProgramState;

inline constexpr char16_t InputLostLine[] =
    u"No sound from the input device: waiting for it to come back\r\n";
inline constexpr char16_t InputBackLine[] = u"Sound input is back\r\n";
inline constexpr char16_t InputLostStatus[] = u"No sound input: waiting";
inline constexpr char16_t InputBackStatus[] = u"Sound input is back";

// Capture's notice, for the program.
void SayInputChange(ProgramState& program, InputChange change);

}  // namespace keylark
