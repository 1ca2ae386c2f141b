#include "sound_input_notice.h"

#include "log_view.h"
#include "program_state.h"

namespace keylark {

void SayInputChange(ProgramState& program, InputChange change) {
    const bool lost = change == InputChange::Lost;
    // On a line of its own, after whatever the decoder left on the last one.
    if (PaneLineOpen(program.LogView)) AppendToLogView(program.LogView, u"\r\n");
    AppendToLogView(program.LogView, lost ? InputLostLine : InputBackLine);
    program.Adaptive.PaneLineLength = 0;
    if (lost) {
        program.Scope.HoldStatusNotice(InputLostStatus);
    } else {
        program.Scope.ReleaseStatusNotice(InputBackStatus);
    }
}

}  // namespace keylark
