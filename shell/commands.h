// The menu commands: one table from command number to what it does.
#pragma once

#include <windows.h>

#include <cstdint>

namespace keylark {

struct ProgramState;

struct Command {
    WORD Id;
    void (*Run)(ProgramState& program);
};

// Carries out a command of the table; false for a number not in it.
bool RunCommand(ProgramState& program, WORD id);

// The four filter items lose their marks and the current FilterMode's item
// gets one; a mode without an item marks none.
void MarkFilter(HMENU menu, std::int32_t filterMode);
// "Adaptive Decoding" checked while it is on; the filters and the
// sensitivity steps, which only the block decoder has, greyed meanwhile.
void MarkAdaptiveDecoding(HMENU menu, bool on);

}  // namespace keylark
