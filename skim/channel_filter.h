// The channels' low-pass at the tick rate: flat to 14 Hz, 50 dB down from
// 28 Hz, so that a neighbour 50 Hz away leaves not only its carrier but also
// most of its keying's sidebands outside. So narrow a band needs a long
// filter, but not at the full tick rate: a short first filter takes out
// everything that would fold onto the band when only every fourth tick is
// kept, and the narrow one runs on those, with a quarter of the taps; its
// output is drawn back up to the tick rate in straight lines between them,
// which the narrow band leaves within a hundredth of a dB.
#pragma once

#include <array>
#include <complex>
#include <cstddef>

namespace keylark::skim {

// The two filters' taps, which every channel shares.
class ChannelFilter {
  public:
    ChannelFilter();
    static constexpr std::size_t Decimation = 4;
    static constexpr std::size_t FirstLength = 21;
    static constexpr std::size_t SecondLength = 51;
    // Each is padded with zeros to a whole number of lanes.
    static constexpr std::size_t Lanes = 8;
    static constexpr std::size_t FirstPadded = (FirstLength + Lanes - 1) / Lanes * Lanes;
    static constexpr std::size_t SecondPadded = (SecondLength + Lanes - 1) / Lanes * Lanes;
    // The ticks one output is worked out from: a channel primed with as many
    // does not start on a step.
    static constexpr std::size_t SpanTicks = FirstLength + Decimation * SecondLength;
    // The output comes this many ticks late beyond the filters' own delay,
    // the straight line being drawn towards the newest kept tick.
    static constexpr int LateTicks = static_cast<int>(Decimation);

    const std::array<float, FirstPadded>& FirstTaps() const { return first_; }
    const std::array<float, SecondPadded>& SecondTaps() const { return second_; }

    // What white noise of unit power a tick leaves through the filter and a
    // moving average of 1 to MostAverageTicks ticks after it: the sum of the
    // squares of their joint response to a tick, wherever it falls between
    // the kept ones.
    static constexpr int MostAverageTicks = 128;
    double AveragedSquares(int averageTicks) const;

  private:
    std::array<float, FirstPadded> first_{};
    std::array<float, SecondPadded> second_{};
    std::array<double, MostAverageTicks> averagedSquares_{};
};

// One channel's ticks through the filter.
class ChannelFilterState {
  public:
    explicit ChannelFilterState(const ChannelFilter& filter) : filter_(filter) {}

    // Silence before the next tick.
    void Clear();
    // One tick in, the filtered tick out.
    std::complex<float> Push(std::complex<float> value);

  private:
    // A filter's input, newest first from newest_, held twice over, the
    // real and imaginary parts apart, so that the sums run in lanes over one
    // unbroken stretch.
    template <std::size_t Length>
    struct History {
        std::array<float, 2 * Length> Re{}, Im{};
        std::size_t Newest = 0;
        void Push(std::complex<float> value);
        std::complex<float> Filter(const std::array<float, Length>& taps) const;
    };

    const ChannelFilter& filter_;
    History<ChannelFilter::FirstPadded> first_;
    History<ChannelFilter::SecondPadded> second_;
    std::size_t phase_ = 0;  // ticks since the last one kept
    // The narrow filter's last two outputs, the line drawn between them.
    std::complex<float> before_{}, newest_{};
};

}  // namespace keylark::skim
