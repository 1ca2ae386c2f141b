#include "adaptive/steady_level.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "adaptive/signal_level.h"
#include "signal/gaussian_noise.h"
#include "keyed_ticks.h"

namespace keylark::adaptive {
namespace {

// A weak signal's marks, faded or not, through the level learnt and then the
// steady level: how far each stands from the marks' true amplitude over the
// ticks weighed, in the logarithm of their ratio.
struct Deviation {
    double Sum = 0.0;
    double Squares = 0.0;
    std::size_t Count = 0;
    void Add(double level, double truth) {
        const double d = std::log(level / truth);
        Sum += d;
        Squares += d * d;
        ++Count;
    }
    double Mean() const { return Sum / static_cast<double>(Count); }
    // Its root mean square, and its scatter about its own mean.
    double Rms() const { return std::sqrt(Squares / static_cast<double>(Count)); }
    double Scatter() const { return std::sqrt(Squares / static_cast<double>(Count) - Mean() * Mean()); }
};
struct Spread {
    Deviation Learnt;
    Deviation Steady;
};

Spread LevelSpread(double fadeDb, double fadePeriodTicks, std::uint32_t seed) {
    std::string sending;
    for (int i = 0; i < 400; ++i) sending += (i * 7 + 3) % 5 < 2 ? "- " : ".. ";
    const std::vector<std::complex<double>> keyed = test::KeyedTicks(sending, 0.0, seed);
    // Marks of amplitude 1 at the fade's peak, 8 dB over the noise through
    // the level's average at 20 WPM: near where the squelch opens.
    constexpr double Noise = 5.7;
    constexpr int AverageTicks = 36;
    GaussianNoise gauss(seed);
    const double deviation = std::sqrt(Noise / 2.0);
    SignalLevel level;
    level.SetTickNoisePower(Noise);
    level.SetAverageTicks(AverageTicks);
    SteadyLevel steady;
    // The marks' amplitude at a tick: 1 at the fade's peak.
    const auto fade = [&](std::size_t at) {
        const double phase = 2.0 * std::numbers::pi * static_cast<double>(at) / fadePeriodTicks;
        return std::pow(10.0, -fadeDb * 0.5 * (1.0 - std::cos(phase)) / 20.0);
    };
    Spread spread;
    for (std::size_t t = 0; t < keyed.size(); ++t) {
        level.Push(keyed[t] * fade(t) + std::complex<double>(deviation * gauss.Sample(), deviation * gauss.Sample()));
        const double weighed = steady.Push(level.Amplitude(), true);
        // From the tenth second on, the level of the tick handed on to be weighed.
        if (t < 10000) continue;
        const double truth = fade(t - SignalLevel::LookAheadTicks);
        spread.Learnt.Add(level.Amplitude(), truth);
        spread.Steady.Add(weighed, truth);
    }
    return spread;
}

// Steady, a quarter of the level's scatter is averaged away (0.70 to 0.77
// of it stays over six seeds: the average gives way to the level learnt
// where noise alone moves it as a slow fade would, and its slower wander
// stays even where it does not) and its mean kept; fading 10 dB in 5 or
// 10 s, the fade is followed as closely as by the level learnt (averaged
// throughout, 3 to 5 % less closely).
TEST(SteadyLevel, AveragesASteadyLevelAndFollowsAFade) {
    for (const std::uint32_t seed : {1U, 2U, 3U}) {
        const Spread steady = LevelSpread(0.0, 1.0, seed);
        EXPECT_LT(steady.Steady.Scatter(), 0.85 * steady.Learnt.Scatter()) << "seed " << seed;
        EXPECT_NEAR(steady.Steady.Mean(), steady.Learnt.Mean(), 0.02) << "seed " << seed;
        for (const double periodTicks : {5000.0, 10000.0}) {
            const Spread fading = LevelSpread(10.0, periodTicks, seed);
            EXPECT_LT(fading.Steady.Rms(), 1.02 * fading.Learnt.Rms()) << periodTicks << " ticks, seed " << seed;
        }
    }
}

}  // namespace
}  // namespace keylark::adaptive
