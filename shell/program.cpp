#include "program.h"

#include <memory>

#include "main_window.h"
#include "program_state.h"
#include "resource_ids.h"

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

}  // namespace

int RunProgram(HINSTANCE instance, int showCommand, const ShellVariant& variant) {
    if (RaiseRunningCopy(instance, variant)) return 0;
    // The decoder's log alone is 128 KiB: the record lives on the heap.
    auto program = std::make_unique<ProgramState>(variant);
    program->Instance = instance;
    HWND window = OpenMainWindow(*program, showCommand);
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
