// Connects the decoder's outward calls to the program: the scope picture, the
// text pane, the buffer-full question with Save Log, and the timer.
#pragma once

#include "adaptive_decoding/adaptive_outlet.h"

namespace keylark {

struct ProgramState;

class ShellOutlet final : public AdaptiveOutlet {
  public:
    explicit ShellOutlet(ProgramState& program) : program_(program) {}

    void DrawTrace(std::span<const std::int16_t> samples, std::int16_t rangeHigh,
                   std::int16_t rangeLow) override;
    void DrawEnvelope(std::span<const double> envelope, double carriedLevel) override;
    void DrawMark(std::int32_t startIndex, std::int32_t endIndex, bool isDash) override;
    void DrawOverlay(const Decoder& decoder) override;
    void DrawAdaptiveScope(const AdaptivePicture& picture) override;
    void PresentScope() override;

    void AppendToLogView(std::u16string_view text) override;

    bool AskSaveFullBuffer() override;
    void SaveLog(const Decoder& decoder) override;

    void RearmTimer() override;
    void StartDeferredCapture() override;

  private:
    ProgramState& program_;
};

}  // namespace keylark
