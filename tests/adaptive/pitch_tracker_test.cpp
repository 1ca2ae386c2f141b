#include "adaptive/pitch_tracker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <vector>

#include "signal/gaussian_noise.h"

namespace keylark::adaptive {
namespace {

constexpr double SampleRate = 8000.0;
constexpr double BinHz = SampleRate / PowerSpectrum::WindowLength;
// The engine analyses the newest window every half window (256 ms).
constexpr std::size_t HopSamples = PowerSpectrum::WindowLength / 2;

// Seconds of keying at 20 WPM (a dot is 60 ms): marks of one and three dots
// with one-dot gaps and a three-dot gap after every fourth mark, at a tone
// whose frequency toneHz(t) may move, in white noise snrDb below the tone in
// 500 Hz (none at all: no tone, the noise alone).
std::vector<std::int16_t> Keying(double seconds, const std::function<double(double)>& toneHz,
                                 double snrDb, bool keyed = true) {
    constexpr double Peak = 8000.0;
    GaussianNoise noise(21);
    const double deviation = DeviationForSnr(Peak, snrDb, 8000);
    // In dots: dot, gap, dash, gap, dash, gap, dot, character gap (12 in all).
    constexpr int Pattern[] = {1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 0, 0, 0};
    constexpr double DotSamples = 480.0;
    std::vector<std::int16_t> samples(static_cast<std::size_t>(seconds * SampleRate));
    double turns = 0.0;
    for (std::size_t n = 0; n < samples.size(); ++n) {
        const double t = static_cast<double>(n) / SampleRate;
        turns += toneHz(t) / SampleRate;
        const auto dot = static_cast<std::size_t>(static_cast<double>(n) / DotSamples);
        const bool down = keyed && Pattern[dot % std::size(Pattern)] == 1;
        const double tone = down ? Peak * std::sin(2.0 * std::numbers::pi * turns) : 0.0;
        samples[n] = static_cast<std::int16_t>(
            std::lround(std::clamp(tone + deviation * noise.Sample(), -32768.0, 32767.0)));
    }
    return samples;
}

// Each hop's analysis of the newest window, as the engine makes it; onHop
// sees the time of the window's end and what changed.
void Track(PitchTracker& tracker, const std::vector<std::int16_t>& samples,
           const std::function<void(double, ToneChange)>& onHop) {
    const std::span<const std::int16_t> all(samples);
    for (std::size_t end = PowerSpectrum::WindowLength; end <= samples.size(); end += HopSamples) {
        const ToneChange change = tracker.Analyse(
            all.subspan(end - PowerSpectrum::WindowLength, PowerSpectrum::WindowLength), {});
        onHop(static_cast<double>(end) / SampleRate, change);
    }
}

// Anywhere in the band the engine searches, a keyed tone 10 dB over the noise
// in 500 Hz is found within a bin of its frequency, and reported there; noise
// alone is no tone.
TEST(PitchTracker, FindsTheToneWithinABinAcrossTheBand) {
    const double tones[] = {150.0, 151.3, 300.0, 700.0, 1234.5, 2000.0, 2499.0, 2500.0};
    for (const double toneHz : tones) {
        PitchTracker tracker(std::nullopt);
        int newSignals = 0;
        Track(tracker,
              Keying(
                  5.0, [=](double) { return toneHz; }, 10.0),
              [&](double, ToneChange change) { newSignals += change == ToneChange::NewSignal; });
        const ToneEstimate& estimate = tracker.Estimate();
        ASSERT_TRUE(estimate.Found) << toneHz << " Hz";
        EXPECT_NEAR(estimate.ToneHz, toneHz, BinHz) << toneHz << " Hz";
        EXPECT_TRUE(estimate.Present) << toneHz << " Hz";
        EXPECT_EQ(newSignals, 1) << toneHz << " Hz";
    }
    PitchTracker tracker(std::nullopt);
    Track(tracker,
          Keying(
              5.0, [](double) { return 700.0; }, 10.0, false),
          [](double, ToneChange) {});
    EXPECT_FALSE(tracker.Estimate().Found);
    EXPECT_FALSE(tracker.Estimate().Present);
}

// A sound card records digital silence until the receiver's audio reaches it.
// Spectra of silence hold no noise, so the first spectra of the noise that
// follows are averaged with nothing: noise alone is still no tone, wherever
// it starts against the hops, while a keyed tone 10 dB over it is found
// within the half second the key decisions run behind, so from its first mark.
TEST(PitchTracker, AfterSilenceFindsAToneButNotTheNoise) {
    constexpr int Placements = 24;
    for (const bool keyed : {false, true}) {
        const std::vector<std::int16_t> sound = Keying(
            4.0, [](double) { return 700.0; }, 10.0, keyed);
        for (int k = 0; k < Placements; ++k) {
            const auto silence = static_cast<std::size_t>(
                SampleRate + std::lround(static_cast<double>(k * HopSamples) / Placements));
            std::vector<std::int16_t> samples(silence, 0);
            samples.insert(samples.end(), sound.begin(), sound.end());
            PitchTracker tracker(std::nullopt);
            double foundAt = 0.0;
            Track(tracker, samples, [&](double t, ToneChange change) {
                if (change == ToneChange::NewSignal && foundAt == 0.0) foundAt = t;
            });
            if (!keyed) {
                EXPECT_FALSE(tracker.Estimate().Found)
                    << "noise after " << silence << " samples of silence: a tone at "
                    << tracker.Estimate().ToneHz << " Hz";
                continue;
            }
            EXPECT_NEAR(tracker.Estimate().ToneHz, 700.0, BinHz) << silence;
            EXPECT_GT(foundAt, 0.0) << silence;
            EXPECT_LE(foundAt - static_cast<double>(silence) / SampleRate,
                      static_cast<double>(PowerSpectrum::WindowLength) / SampleRate)
                << "a tone after " << silence << " samples of silence";
        }
    }
}

// A tone that drifts is followed as the same signal, never found afresh. The
// estimate lags the tone by about a second: the window's middle is 256 ms
// back, the average's weight of 0.35 a hop puts its centre 1.9 hops (0.48 s)
// further, and each hop moves halfway to the peak (another hop, 0.26 s).
TEST(PitchTracker, FollowsADrift) {
    struct Case {
        double fromHz;
        double hzPerSecond;
    };
    const Case cases[] = {{600, 2}, {1500, -5}, {300, 1}, {2400, -8}};
    for (const Case& c : cases) {
        PitchTracker tracker(std::nullopt);
        const auto toneAt = [&](double t) { return c.fromHz + c.hzPerSecond * t; };
        int newSignals = 0;
        double worst = 0.0;
        Track(tracker, Keying(20.0, toneAt, 10.0), [&](double t, ToneChange change) {
            newSignals += change == ToneChange::NewSignal;
            if (t < 3.0 || !tracker.Estimate().Found) return;
            worst = std::max(worst, std::fabs(tracker.Estimate().ToneHz - toneAt(t - 1.0)));
        });
        EXPECT_EQ(newSignals, 1) << c.fromHz << " Hz, " << c.hzPerSecond << " Hz a second";
        EXPECT_LE(worst, 0.5 * std::fabs(c.hzPerSecond) + BinHz)
            << c.fromHz << " Hz, " << c.hzPerSecond << " Hz a second";
        EXPECT_NEAR(tracker.Estimate().ToneHz, toneAt(19.0), std::fabs(c.hzPerSecond) + BinHz);
    }
}

}  // namespace
}  // namespace keylark::adaptive
