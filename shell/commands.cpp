#include "commands.h"

#include <array>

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

void StartStop(ProgramState& program) {
    OnStartStopCommand(program.Capture, program.Decoding);
}

void CalibrateNow(ProgramState& program) {
    Calibrate(program.Decoding);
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
}

// Sent, not posted: the window is gone before the command returns.
void Exit(ProgramState& program) {
    SendMessageW(program.MainWindow, WM_CLOSE, 0, 0);
}

constexpr std::array<Command, 13> CommandTable{{
    {IDM_START_STOP, StartStop},
    {IDM_CALIBRATE, CalibrateNow},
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

void MarkFilter(HMENU menu, std::int32_t filterMode) {
    for (const FilterItem& item : FilterItems) {
        CheckMenuItem(menu, item.Id, MF_BYCOMMAND | MF_UNCHECKED);
    }
    for (const FilterItem& item : FilterItems) {
        if (item.Mode == filterMode) CheckMenuItem(menu, item.Id, MF_BYCOMMAND | MF_CHECKED);
    }
}

}  // namespace keylark
