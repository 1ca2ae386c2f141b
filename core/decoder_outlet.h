// Everything the decoder calls outward: the scope's drawing steps, the text
// pane, the buffer-full prompt with its save, and the timer. The shell
// implements it; left as it is, every call does nothing and a block still
// yields every decoder value.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace keylark {

struct Decoder;

class DecoderOutlet {
  public:
    virtual ~DecoderOutlet() = default;

    // The filtered block with the trace's vertical bounds.
    virtual void DrawTrace(std::span<const std::int16_t> /*samples*/, std::int16_t /*rangeHigh*/,
                           std::int16_t /*rangeLow*/) {}
    // carriedLevel: the envelope level as the previous block left it.
    virtual void DrawEnvelope(std::span<const double> /*envelope*/, double /*carriedLevel*/) {}
    virtual void DrawMark(std::int32_t /*startIndex*/, std::int32_t /*endIndex*/, bool /*isDash*/) {
    }
    // Threshold line, frame, lamp, status line and large-type line, from the
    // decoder's readings after the block.
    virtual void DrawOverlay(const Decoder& /*decoder*/) {}
    virtual void PresentScope() {}

    // Puts text at the very end of the text pane.
    virtual void AppendToLogView(std::u16string_view /*text*/) {}

    // "Buffer is FULL, Save to File?": true for Yes.
    virtual bool AskSaveFullBuffer() { return false; }
    virtual void SaveLog(const Decoder& /*decoder*/) {}

    // Sets the 20 ms processing timer again, restarting its period.
    virtual void RearmTimer() {}
    // A capture start that had to wait for the end of a pass (see PassGuard).
    virtual void StartDeferredCapture() {}
};

}  // namespace keylark
