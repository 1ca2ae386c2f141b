#include "shell_outlet.h"

#include "log_view.h"
#include "program_state.h"
#include "resource_ids.h"

namespace keylark {

void ShellOutlet::DrawTrace(std::span<const std::int16_t> samples, std::int16_t rangeHigh,
                            std::int16_t rangeLow) {
    program_.Scope.DrawTrace(samples, rangeHigh, rangeLow);
}

void ShellOutlet::DrawEnvelope(std::span<const double> envelope, double carriedLevel) {
    program_.Scope.DrawEnvelope(envelope, carriedLevel);
}

void ShellOutlet::DrawMark(std::int32_t startIndex, std::int32_t endIndex, bool isDash) {
    program_.Scope.DrawMark(startIndex, endIndex, isDash);
}

void ShellOutlet::DrawOverlay(const Decoder& decoder) {
    program_.Scope.DrawOverlay(decoder);
}

void ShellOutlet::DrawAdaptiveScope(const AdaptivePicture& picture) {
    program_.Scope.DrawAdaptiveScope(picture);
}

void ShellOutlet::PresentScope() {
    program_.Scope.PresentScope();
}

void ShellOutlet::AppendToLogView(std::u16string_view text) {
    keylark::AppendToLogView(program_.LogView, text);
}

// No owner window: the main window stays usable while the question is open.
bool ShellOutlet::AskSaveFullBuffer() {
    return program_.Seams.ShowMessageBox(nullptr, L"Buffer is FULL, Save to File?", L"Buffer",
                                         MB_YESNO) == IDYES;
}

void ShellOutlet::SaveLog(const Decoder& /*decoder*/) {
    SaveProgramLog(program_);
}

void ShellOutlet::RearmTimer() {
    ArmProcessingTimer(program_.Capture);
}

// Posted, not called: the buffers a Stop's reset handed back are already in
// the queue and must be handled before the new ring frees their headers.
void ShellOutlet::StartDeferredCapture() {
    PostMessageW(program_.Capture.MainWindow, WM_COMMAND, IDM_START_STOP, 0);
}

}  // namespace keylark
