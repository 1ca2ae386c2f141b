/*
 * Keeps the newest audio samples and decoder ticks in rings and turns them into one picture for
 * the scope. Samples and ticks arrive separately, matched only by their running counts since the
 * last clear, so both counts must restart together, with the decoder's delay holding silence.
 * Composing copies the rings out oldest first, shifts the audio by the decoder's delay so that it
 * lies under its envelope, and joins key-down ticks into marks.
 */
#include "adaptive_scope.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace keylark {

namespace {

using adaptive::AdaptiveDelaySamples;
using adaptive::AdaptiveTickSamples;

// As the block decoder's overload lamp: a sample beyond this magnitude.
constexpr int OverloadLimit = 32699;
// The envelope's peak sits this far below the plot's top.
constexpr double Headroom = 1.25;
// A mark longer than this many dots is drawn as a dash.
constexpr double DashDots = 2.0;

// A figure that is not finite (nothing measured yet) shows as 0; the rest,
// truncated, within what the line can show.
int Shown(double value) {
    // A NaN would pass through the clamp, and converting it to int is undefined.
    if (!std::isfinite(value)) return 0;
    return static_cast<int>(std::clamp(value, -9999.0, 9999.0));
}

}  // namespace

std::u16string FormatAdaptiveStatus(const adaptive::AdaptiveReadings& readings) {
    char text[64];
    // The clamped figures make at most 32 characters, so n always lies within the buffer.
    const int n = std::snprintf(text, sizeof text, "S/N=%d TONE=%dHz WPM=%d",
                                Shown(readings.SignalToNoiseDb), Shown(std::round(readings.ToneHz)),
                                Shown(std::round(readings.WordsPerMinute)));
    return std::u16string(text, text + n);
}

// The sample ring outlasts the picture by the delay, as the oldest sample shown was fed that much
// earlier, and by one tick for samples whose tick is still incomplete.
AdaptiveScope::AdaptiveScope(std::size_t blockLength)
    : samples_(blockLength + AdaptiveDelaySamples + AdaptiveTickSamples),
      envelope_(blockLength / AdaptiveTickSamples),
      keyDown_(blockLength / AdaptiveTickSamples),
      pictureSamples_(blockLength),
      pictureEnvelope_(blockLength / AdaptiveTickSamples) {
    // Runs need a gap between them: 5 ticks hold at most 3.
    marks_.reserve(Ticks() / 2 + 1);
}

// Old envelope and key values may stay, since with no ticks counted none are read.
void AdaptiveScope::Clear() {
    std::fill(samples_.begin(), samples_.end(), std::int16_t{0});
    samplesFed_ = 0;
    ticks_ = 0;
    threshold_ = 0.0;
}

void AdaptiveScope::AddSamples(std::span<const std::int16_t> samples) {
    for (const std::int16_t s : samples) samples_[samplesFed_++ % samples_.size()] = s;
}

void AdaptiveScope::AddTick(const adaptive::AdaptiveTick& tick) {
    const std::size_t at = ticks_++ % Ticks();
    envelope_[at] = tick.Envelope;
    keyDown_[at] = tick.KeyDown;
    threshold_ = tick.Threshold;
}

// The spans returned point into the scope's own buffers, which the next call overwrites.
AdaptivePicture AdaptiveScope::Compose(const adaptive::AdaptiveReadings& readings,
                                       std::u16string_view ticker) {
    const std::size_t shown = static_cast<std::size_t>(std::min<std::uint64_t>(ticks_, Ticks()));
    const std::uint64_t firstTick = ticks_ - shown;
    // Tick k was decided on the samples fed AdaptiveDelaySamples before its own;
    // the decoder's delay starts out as silence.
    const std::size_t sampleCount = shown * AdaptiveTickSamples;
    int peak = 1;
    bool overload = false;
    for (std::size_t i = 0; i < sampleCount; ++i) {
        const std::uint64_t decoded = firstTick * AdaptiveTickSamples + i;
        std::int16_t s = 0;
        if (decoded >= AdaptiveDelaySamples) {
            s = samples_[(decoded - AdaptiveDelaySamples) % samples_.size()];
        }
        pictureSamples_[i] = s;
        peak = std::max(peak, std::abs(int{s}));
        overload = overload || std::abs(int{s}) > OverloadLimit;
    }

    double top = threshold_;
    marks_.clear();
    // Dot length in ticks of a millisecond: 20 WPM gives 60, so a run over 120 is a dash. Without
    // a speed, every mark is a dot.
    const double dotTicks = readings.WordsPerMinute > 0.0 ? 1200.0 / readings.WordsPerMinute : 0.0;
    std::size_t markStart = 0;
    bool down = false;
    // The extra step past the last tick reads as key-up and closes a mark still sounding.
    for (std::size_t k = 0; k <= shown; ++k) {
        const bool now = k < shown && keyDown_[(firstTick + k) % Ticks()] != 0;
        if (k < shown) {
            pictureEnvelope_[k] = envelope_[(firstTick + k) % Ticks()];
            top = std::max(top, pictureEnvelope_[k]);
        }
        if (now && !down) markStart = k;
        if (!now && down) {
            const double ticks = static_cast<double>(k - markStart);
            marks_.push_back({static_cast<std::int32_t>(markStart * AdaptiveTickSamples),
                              static_cast<std::int32_t>(k * AdaptiveTickSamples),
                              dotTicks > 0.0 && ticks > DashDots * dotTicks});
        }
        down = now;
    }
    status_ = FormatAdaptiveStatus(readings);

    // The magnitude of -32768 does not fit 16 bits.
    const auto bound = static_cast<std::int16_t>(std::min(peak, 32767));
    return {
        .Samples = std::span<const std::int16_t>(pictureSamples_).first(sampleCount),
        .RangeHigh = bound,
        .RangeLow = static_cast<std::int16_t>(-bound),
        .Overload = overload,
        .Envelope = std::span<const double>(pictureEnvelope_).first(shown),
        .SamplesPerTick = AdaptiveTickSamples,
        .Threshold = threshold_,
        .FullScale = top > 0.0 ? Headroom * top : 1.0,
        .Marks = marks_,
        .Status = status_,
        .Squelched = readings.Squelched,
        .Ticker = ticker,
    };
}

}  // namespace keylark
