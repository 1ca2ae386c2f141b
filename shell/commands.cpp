#include "commands.h"

#include <array>

#include "adaptive_choice.h"
#include "capture/capture_control.h"
#include "core/processing_cycle.h"
#include "core/text_output.h"
#include "program_state.h"
#include "resource_ids.h"

namespace keylark {

namespace {

struct FilterItem {
    WORD Id;
    std::int32_t Mode;
};

constexpr std::array<FilterItem, 4> FilterItems{{
    {IDM_NO_FILTER, 0},
    {IDM_FILTER_250, 250},
    {IDM_FILTER_500, 500},
    {IDM_FILTER_1000, 1000},
}};

// A start made now hands over between the decoders and picks the ring's
// buffers; one that must wait for a pass comes back through here later.
void StartStop(ProgramState& program) {
    Decoder& decoder = program.Decoding;
    if (!decoder.State.Capturing && !decoder.Guard.StartDeferred &&
        !decoder.Guard.PassInProgress) {
        program.Capture.PieceLength = HandOverAtStart(program.Adaptive, decoder, program.Outlet);
    }
    OnStartStopCommand(program.Capture, decoder);
}

void CalibrateNow(ProgramState& program) {
    Calibrate(program.Decoding);
    ForgetToneAndSpeed(program.Adaptive);
}

// The ring of the other decoder's buffers: capture stops now and starts
// again through the queue, after the buffers the stop's reset gave back.
void ToggleAdaptiveDecoding(ProgramState& program) {
    AdaptiveMode& mode = program.Adaptive;
    mode.On = !mode.On;
    RememberAdaptiveChoice(program.Seams, mode.On);
    if (!program.Decoding.State.Capturing) return;
    StopCapture(program.Capture, program.Decoding);
    PostMessageW(program.MainWindow, WM_COMMAND, IDM_START_STOP, 0);
}

void SaveLogNow(ProgramState& program) {
    SaveProgramLog(program);
}

void ShowAbout(ProgramState& program) {
    program.Variant->ShowAbout(program.Instance, program.MainWindow);
}

void IncreaseSensitivityNow(ProgramState& program) {
    IncreaseSensitivity(program.Decoding);
}

void DecreaseSensitivityNow(ProgramState& program) {
    DecreaseSensitivity(program.Decoding);
}

// A new filter starts a new calibration, also when it was already chosen.
template <std::size_t Item>
void ChooseFilter(ProgramState& program) {
    SetFilterMode(program.Decoding, FilterItems[Item].Mode);
}

void ClearLogNow(ProgramState& program) {
    ClearLog(program.Decoding.Text);
    SetWindowTextW(program.LogView, L"");
    program.Adaptive.PaneLineLength = 0;
}

// Sent, not posted: the window is gone before the command returns.
void Exit(ProgramState& program) {
    SendMessageW(program.MainWindow, WM_CLOSE, 0, 0);
}

constexpr std::array<Command, 14> CommandTable{{
    {IDM_START_STOP, StartStop},
    {IDM_CALIBRATE, CalibrateNow},
    {IDM_ADAPTIVE_DECODING, ToggleAdaptiveDecoding},
    {IDM_SAVE_LOG, SaveLogNow},
    {IDM_ABOUT, ShowAbout},
    {IDM_INCREASE_SENSITIVITY, IncreaseSensitivityNow},
    {IDM_DECREASE_SENSITIVITY, DecreaseSensitivityNow},
    {FilterItems[0].Id, ChooseFilter<0>},
    {FilterItems[1].Id, ChooseFilter<1>},
    {FilterItems[2].Id, ChooseFilter<2>},
    {FilterItems[3].Id, ChooseFilter<3>},
    {IDM_CLEAR_LOG, ClearLogNow},  // on the handheld's menu only
    {IDM_EXIT, Exit},
    {IDOK, Exit},  // the platform's OK command
}};

}  // namespace

bool RunCommand(ProgramState& program, WORD id) {
    for (const Command& command : CommandTable) {
        if (command.Id != id) continue;
        command.Run(program);
        return true;
    }
    return false;
}

void MarkAdaptiveDecoding(HMENU menu, bool on) {
    CheckMenuItem(menu, IDM_ADAPTIVE_DECODING, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
    const UINT state = MF_BYCOMMAND | (on ? MF_GRAYED : MF_ENABLED);
    for (const FilterItem& item : FilterItems) EnableMenuItem(menu, item.Id, state);
    EnableMenuItem(menu, IDM_INCREASE_SENSITIVITY, state);
    EnableMenuItem(menu, IDM_DECREASE_SENSITIVITY, state);
}

void MarkFilter(HMENU menu, std::int32_t filterMode) {
    for (const FilterItem& item : FilterItems) {
        CheckMenuItem(menu, item.Id, MF_BYCOMMAND | MF_UNCHECKED);
    }
    for (const FilterItem& item : FilterItems) {
        if (item.Mode == filterMode) CheckMenuItem(menu, item.Id, MF_BYCOMMAND | MF_CHECKED);
    }
}

}  // namespace keylark
