#include "adaptive/baseband.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace keylark::adaptive {
namespace {

constexpr double SampleRate = 8000.0;

// A steady tone (or, at 0 Hz, a steady level) of this peak, a second long.
std::vector<std::int16_t> Steady(double hz, double peak) {
    std::vector<std::int16_t> samples(8000);
    for (std::size_t n = 0; n < samples.size(); ++n) {
        const double turns = hz * static_cast<double>(n) / SampleRate;
        const double value = hz == 0.0 ? peak : peak * std::sin(2.0 * std::numbers::pi * turns);
        samples[n] = static_cast<std::int16_t>(std::lround(value));
    }
    return samples;
}

struct Measured {
    double GainDb;       // the envelope over the input's share at the tone
    double OnToneShare;  // of the ticks, those OnTone
};

// The envelope averaged over the last half second, once the average has
// filled: a real tone mixes to its image too, whose ripple averages out.
Measured Measure(double toneHz, int averageTicks, double inputHz) {
    Baseband baseband;
    baseband.SetAverageTicks(averageTicks);
    baseband.Tune(toneHz, true);
    constexpr double Peak = 10000.0;
    double sum = 0.0;
    int ticks = 0, counted = 0, onTone = 0;
    baseband.Mix(Steady(inputHz, Peak), [&](double envelope) {
        if (++ticks <= 500) return;
        sum += envelope;
        onTone += baseband.OnTone();
        ++counted;
    });
    // A tone of peak A mixes to A / 2 at its phase; a level D to D turning.
    const double share = inputHz == 0.0 ? Peak : Peak / 2.0;
    return {20.0 * std::log10(sum / counted / share), static_cast<double>(onTone) / counted};
}

// The moving average of L ticks (1 ms each) is a filter of L ms: unit gain at
// the tone, its first null 1000 / L Hz off, its first side lobe 13.3 dB down
// half a lobe further (1 / (L sin(pi 1.5 / L)) for L = 16), and far off (a
// level at DC is the tone's own frequency off) it rejects at least as a side
// lobe that far out does. A tone within half the main lobe is on the tone.
TEST(Baseband, PassesTheToneAndRejectsWhatIsOffIt) {
    struct Case {
        double toneHz;
        int averageTicks;
        double inputHz;
        double leastDb, mostDb;  // the gain, in dB
        bool onTone;
    };
    constexpr double Deep = -1000.0;  // as far down as it goes (a null may be exact)
    const Case cases[] = {
        {700, 16, 700, -0.1, 0.1, true},         // at the tone
        {150, 16, 150, -0.1, 0.1, true},         // the lowest tone the engine looks for
        {2500, 16, 2500, -0.1, 0.1, true},       // and the highest
        {700, 4, 700, -0.1, 0.1, true},          // the shortest average the engine sets
        {700, 128, 700, -0.1, 0.1, true},        // the longest
        {700, 16, 710, -0.5, 0.0, true},         // 10 Hz off: inside half the main lobe
        {700, 16, 762.5, Deep, -30, false},      // the first null, 62.5 Hz off
        {700, 16, 793.75, -13.8, -12.8, false},  // the first side lobe
        {700, 64, 793.75, Deep, -30, false},     // the same: a 64 ms average's sixth null
        {700, 16, 1180, Deep, -20, false},       // 480 Hz off, near the peak of a far side lobe
        {700, 16, 0, Deep, -30, false},          // a level at DC
        {150, 64, 0, Deep, -25, false},          // DC only 150 Hz off, a longer average
        {2500, 16, 0, Deep, -40, false},         // DC far off
    };
    for (const Case& c : cases) {
        const Measured m = Measure(c.toneHz, c.averageTicks, c.inputHz);
        EXPECT_GE(m.GainDb, c.leastDb)
            << c.inputHz << " Hz into " << c.toneHz << " Hz, " << c.averageTicks << " ticks";
        EXPECT_LE(m.GainDb, c.mostDb)
            << c.inputHz << " Hz into " << c.toneHz << " Hz, " << c.averageTicks << " ticks";
        // On the tone at every tick, or off it at nearly every one.
        EXPECT_EQ(m.OnToneShare > 0.5, c.onTone)
            << c.inputHz << " Hz into " << c.toneHz << " Hz: on the tone at " << m.OnToneShare;
    }
}

// A small retune without a restart keeps the phase running, so the envelope
// of a steady tone shows no step; a restart empties the average, which fills
// again over its length.
TEST(Baseband, ARetuneWithoutARestartLeavesNoStep) {
    for (const bool restart : {false, true}) {
        Baseband baseband;
        baseband.SetAverageTicks(16);
        baseband.Tune(700.0, true);
        const std::vector<std::int16_t> tone = Steady(700.0, 10000.0);
        const std::span<const std::int16_t> samples(tone);
        double before = 0.0;
        baseband.Mix(samples.first(4000), [&](double envelope) { before = envelope; });
        baseband.Tune(700.5, restart);
        double lowest = before;
        int ticks = 0;
        baseband.Mix(samples.subspan(4000), [&](double envelope) {
            if (ticks++ < 32) lowest = std::min(lowest, envelope);
        });
        if (restart) {
            EXPECT_LT(lowest, 0.1 * before);
        } else {
            EXPECT_GT(lowest, 0.95 * before);
        }
    }
}

}  // namespace
}  // namespace keylark::adaptive
