#include "program.h"

#include <memory>

#include "adaptive_choice.h"
#include "log_view.h"
#include "main_window.h"
#include "program_state.h"
#include "resource_ids.h"
#include "sound_input_notice.h"

namespace keylark {

namespace {

// A running copy is brought forward and this one ends.
bool RaiseRunningCopy(HINSTANCE instance, const ShellVariant& variant) {
    const WindowNames names = LoadWindowNames(instance);
    HWND running = FindWindowW(names.ClassName.data(), names.Title.data());
    if (running == nullptr) return false;
    variant.BringForward(running);
    return true;
}

// Accelerators go to the main window whichever of its windows has the focus,
// so Alt+F4 closes it from the text pane too.
int RunMessageLoop(HWND mainWindow, HACCEL accelerators) {
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (TranslateAcceleratorW(mainWindow, accelerators, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}

// The parts the window's messages act on, joined before it opens.
void Compose(ProgramState& program) {
    program.Adaptive.On = ReadAdaptiveChoice(program.Seams);
    program.Capture.Pieces = [&program](std::span<const std::int16_t> samples) {
        TakePiece(program.Adaptive, samples);
    };
    program.Capture.Notice = [&program](InputChange change) { SayInputChange(program, change); };
}

}  // namespace

HWND OpenProgram(ProgramState& program, int showCommand) {
    Compose(program);
    HWND window = CreateMainWindow(program);
    if (window == nullptr) return nullptr;
    ShowWindow(window, showCommand);
    UpdateWindow(window);
    AppendToLogView(program.LogView, u"Calibrating ... Please wait\r\n");
    PostMessageW(window, WM_COMMAND, IDM_START_STOP, 0);
    return window;
}

int RunProgram(HINSTANCE instance, int showCommand, const ShellVariant& variant) {
    if (RaiseRunningCopy(instance, variant)) return 0;
    // The decoder's log alone is 128 KiB: the record lives on the heap.
    auto program = std::make_unique<ProgramState>(variant);
    program->Instance = instance;
    HWND window = OpenProgram(*program, showCommand);
    if (window == nullptr) return 0;
    const int exitCode =
        RunMessageLoop(window, LoadAcceleratorsW(instance, MAKEINTRESOURCEW(IDA_KEYLARK)));
    ReleaseCaptureBuffers(program->Capture, program->Decoding);
    return exitCode;
}

void SaveProgramLog(ProgramState& program) {
    const LogExport how{program.MainWindow, &program.Seams, program.Variant->ConvertLogText,
                        program.Variant->SaveDialogFolder()};
    SaveLog(how, program.Decoding.Text);
}

}  // namespace keylark
