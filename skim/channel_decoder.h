// One signal's channel, from the channelizer's millisecond samples to text:
// mixed from where the signal lies in its channel down to 0 Hz, filtered
// narrow enough to leave a neighbour 50 Hz away outside, averaged over part
// of a dot as the adaptive engine does, and keyed and timed by the adaptive
// engine's KeyDetector and AdaptiveTiming with the tone held at the centre.
#pragma once

#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "adaptive/adaptive_timing.h"
#include "adaptive/key_detector.h"
#include "adaptive/sign_table.h"
#include "skim/channel_filter.h"

namespace keylark::skim {

class ChannelDecoder : private adaptive::ElementSink {
  public:
    class Output {
      public:
        virtual ~Output() = default;
        virtual void OnCharacter(std::string_view text) = 0;
        virtual void OnWordEnd() = 0;
    };

    ChannelDecoder(const ChannelFilter& filter, const adaptive::SignTable& table, Output& output);
    ChannelDecoder(const ChannelDecoder&) = delete;
    ChannelDecoder& operator=(const ChannelDecoder&) = delete;

    // A new signal offsetHz from the channel's centre.
    void Start(double offsetHz);
    // The signal has drifted: the mixing follows without a step.
    void Retune(double offsetHz);
    double OffsetHz() const { return offsetHz_; }
    // The noise power in a tick's band (1000 Hz) at the channel's input.
    void SetNoise(double tickBandPower);

    // One tick; present says whether the band survey sees the signal keyed.
    void Step(std::complex<float> value, bool present);
    // One tick into the filter only, before decoding starts, so that the
    // filter does not start on a step (whose splatter a strong neighbour's
    // carrier would put on this signal).
    void Prime(std::complex<float> value);
    static constexpr std::int64_t PrimeTicks = ChannelFilter::SpanTicks;
    // The signal has gone: what is pending is printed.
    void EndOfSignal();

    // The newest tick's envelope: the signal's amplitude in the channel's band.
    double Envelope() const { return envelope_; }
    double WordsPerMinute() const;
    // The marks' power over the noise in 500 Hz.
    double SignalToNoiseDb() const;

  private:
    void OnCharacter(adaptive::ElementPattern pattern) override { output_.OnCharacter(table_.Look(pattern)); }
    void OnWordEnd() override { output_.OnWordEnd(); }
    std::complex<float> Filter(std::complex<float> value);
    void SetAverage(int ticks);
    void FitAverage();

    const ChannelFilter& filter_;
    const adaptive::SignTable& table_;
    Output& output_;
    adaptive::KeyDetector detector_;
    adaptive::AdaptiveTiming timing_;

    double offsetHz_ = 0.0;
    std::complex<double> phase_{1.0, 0.0};
    std::complex<double> step_{1.0, 0.0};
    int sinceNormalised_ = 0;
    ChannelFilterState filtered_;
    // The moving average over part of a dot.
    static constexpr int MaxAverageTicks = ChannelFilter::MostAverageTicks;
    std::array<std::complex<float>, MaxAverageTicks> averaged_{};
    std::size_t averagedNewest_ = 0;
    std::complex<double> sum_{};
    int averageTicks_ = 24;
    int sinceResum_ = 0;
    double tickBandNoise_ = 0.0;
    double envelope_ = 0.0;
    bool wasPresent_ = false;
    bool keyDown_ = false;
};

}  // namespace keylark::skim
