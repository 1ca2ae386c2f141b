// The newest block's worth of what the adaptive decoder has decided on: the
// samples, and each tick's envelope and key decision, kept in rings and put
// together as one picture for the scope. The decisions run the decoder's delay
// behind the newest sample, so the picture shows the samples they were made on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "adaptive/adaptive_decoder.h"
#include "adaptive_outlet.h"

namespace keylark {

// "S/N=%d TONE=%dHz WPM=%d": the figures truncated (S/N) or rounded, a figure
// that is not finite shown as 0.
std::u16string FormatAdaptiveStatus(const adaptive::AdaptiveReadings& readings);

class AdaptiveScope {
  public:
    // A picture spans blockLength samples; everything is allocated here.
    explicit AdaptiveScope(std::size_t blockLength);

    // Forgets everything: the decoder starts afresh too.
    void Clear();
    // The samples in the order they are fed to the decoder, before feeding them.
    void AddSamples(std::span<const std::int16_t> samples);
    void AddTick(const adaptive::AdaptiveTick& tick);

    // The picture of the newest ticks and their samples, with the readings'
    // status line and the large-type line. Its spans stay valid until the next call.
    AdaptivePicture Compose(const adaptive::AdaptiveReadings& readings, std::u16string_view ticker);

  private:
    std::size_t Ticks() const { return envelope_.size(); }

    std::vector<std::int16_t> samples_;  // ring: the picture's span and the decoder's delay
    std::uint64_t samplesFed_ = 0;
    std::vector<double> envelope_;  // ring, one per tick
    std::vector<std::uint8_t> keyDown_;
    std::uint64_t ticks_ = 0;
    double threshold_ = 0.0;  // the newest tick's

    // The picture, laid out oldest first.
    std::vector<std::int16_t> pictureSamples_;
    std::vector<double> pictureEnvelope_;
    std::vector<AdaptiveMark> marks_;
    std::u16string status_;
};

}  // namespace keylark
