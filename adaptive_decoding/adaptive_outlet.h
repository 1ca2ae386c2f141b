// What the Adaptive Decoding mode hands the scope for one picture, and the
// outlet it draws through: the decoder's outlet with the adaptive picture
// beside the block decoder's drawing steps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/decoder_outlet.h"

namespace keylark {

// A key-down run of the adaptive decoder, in samples of the picture's trace.
struct AdaptiveMark {
    std::int32_t StartIndex;
    std::int32_t EndIndex;
    bool IsDash;  // longer than two of the decoder's dots
};

struct AdaptivePicture {
    // The newest block's worth of samples the decoder has decided on, oldest first.
    std::span<const std::int16_t> Samples;
    // The trace's vertical bounds, as RangeHigh and RangeLow are for a block.
    std::int16_t RangeHigh;
    std::int16_t RangeLow;
    bool Overload;  // a sample of the picture beyond OverloadLimit
    // The envelope, one value per tick of the decoder, over the same span,
    // and its threshold now; FullScale is the plot's top in their units.
    std::span<const double> Envelope;
    std::size_t SamplesPerTick;
    double Threshold;
    double FullScale;
    std::span<const AdaptiveMark> Marks;
    std::u16string_view Status;  // "S/N=%d TONE=%dHz WPM=%d"
    bool Squelched;              // the status shows red
    std::u16string_view Ticker;  // the large-type line
};

class AdaptiveOutlet : public DecoderOutlet {
  public:
    // Draws the whole picture; PresentScope shows it.
    virtual void DrawAdaptiveScope(const AdaptivePicture& /*picture*/) {}
};

}  // namespace keylark
