#include "core/bandpass_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace keylark {
namespace {

constexpr double Pi = 3.141592653589793;
constexpr double SampleRate = 8000.0;

std::vector<std::int16_t> Tone(double hz, double amplitude, std::size_t length) {
    std::vector<std::int16_t> samples(length);
    for (std::size_t n = 0; n < length; ++n) {
        samples[n] = static_cast<std::int16_t>(
            std::lround(amplitude * std::sin(2 * Pi * hz * static_cast<double>(n) / SampleRate)));
    }
    return samples;
}

template <Variant V = BuildVariant>
std::vector<std::int16_t> Filtered(std::int32_t mode, std::vector<std::int16_t> samples) {
    RunBandpass<V>(*FindBandpassDesign(mode), samples);
    return samples;
}

// Peak amplitude of a steady sine from its mean power over the samples from `from` on.
double Amplitude(const std::vector<std::int16_t>& samples, std::size_t from) {
    double power = 0.0;
    for (std::size_t n = from; n < samples.size(); ++n) power += double(samples[n]) * samples[n];
    return std::sqrt(2.0 * power / static_cast<double>(samples.size() - from));
}

// The designs as the filter table gives them, to check the stored constants against.
struct Design {
    std::int32_t mode;
    float gain;
    double a1, a2, a3, a4;
    double lowEdgeHz, highEdgeHz, peakHz;
};
constexpr Design Designs[] = {
    {250, 0.0005025036f, 3.8597683031, -5.6609882768, 3.7373914589, -0.9376094365, 223, 281, 250.5},
    {500, 0.001948318f, 3.5768417151, -5.0728863875, 3.3534560420, -0.8791116387, 445, 561, 500.0},
    {1000, 0.0072778566f, 2.6451489824, -3.5001816085, 2.3254376237, -0.7737012317, 891, 1122,
     1001.4},
};

TEST(BandpassFilter, TheDesignsHoldTheTablesConstants) {
    for (const Design& d : Designs) {
        const BandpassDesign* design = FindBandpassDesign(d.mode);
        ASSERT_NE(design, nullptr) << d.mode;
        EXPECT_EQ(design->Gain, d.gain) << d.mode;
        EXPECT_EQ(design->Poles, (std::array<double, 4>{d.a1, d.a2, d.a3, d.a4})) << d.mode;
    }
    EXPECT_EQ(FindBandpassDesign(0), nullptr);
    EXPECT_EQ(FindBandpassDesign(750), nullptr);
}

TEST(BandpassFilter, GainIsOneAtThePeakAndHalfPowerAtTheBandEdges) {
    for (const Design& d : Designs) {
        const struct {
            double hz;
            double gain;
        } points[] = {
            {d.peakHz, 1.0}, {d.lowEdgeHz, std::sqrt(0.5)}, {d.highEdgeHz, std::sqrt(0.5)}};
        for (const auto& p : points) {
            // Half a second in, the slowest design has long settled.
            const auto out = Filtered(d.mode, Tone(p.hz, 10000, 40960));
            EXPECT_NEAR(Amplitude(out, 4000) / 10000, p.gain, 0.003) << d.mode << " at " << p.hz;
        }
        // Well outside the band: an octave away, less than a twentieth.
        const auto below = Filtered(d.mode, Tone(d.peakHz / 2, 10000, 40960));
        EXPECT_LT(Amplitude(below, 4000) / 10000, 0.05) << d.mode;
    }
}

TEST(BandpassFilter, ConstantsAndTheFastestAlternationDieAway) {
    struct Case {
        const char* what;
        std::vector<std::int16_t> block;
    };
    std::vector<std::int16_t> alternating(40960);
    for (std::size_t n = 0; n < alternating.size(); ++n) alternating[n] = n % 2 ? -20000 : 20000;
    const Case cases[] = {
        {"all zero", std::vector<std::int16_t>(40960, 0)},
        {"a constant", std::vector<std::int16_t>(40960, 20000)},
        {"+A, -A alternating", alternating},
    };
    for (const Design& d : Designs) {
        for (const Case& c : cases) {
            const auto out = Filtered(d.mode, c.block);
            // Zero once the onset has rung down; all zero for silence.
            const std::size_t settled = c.block[0] == 0 ? 0 : 8000;
            EXPECT_TRUE(
                std::all_of(out.begin() + settled, out.end(), [](auto s) { return s == 0; }))
                << d.mode << ": " << c.what;
        }
    }
}

TEST(BandpassFilter, EveryBlockStartsFromRest) {
    struct Case {
        std::int16_t first;
        std::int16_t out250, out500, out1000;  // trunc(g x), worked out by hand
    };
    const Case cases[] = {
        {20000, 10, 38, 145},      // 10.05, 38.97, 145.56
        {-32768, -16, -63, -238},  // -16.47, -63.84, -238.49: toward zero
        {1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        for (const Design& d : Designs) {
            const std::int16_t expected = d.mode == 250   ? c.out250
                                          : d.mode == 500 ? c.out500
                                                          : c.out1000;
            auto block = Tone(d.peakHz, 30000, 4096);
            block[0] = c.first;
            // A loud block first: nothing of it reaches the next block's first sample.
            Filtered(d.mode, Tone(d.peakHz, 30000, 4096));
            EXPECT_EQ(Filtered(d.mode, block)[0], expected) << d.mode << ", " << c.first;
        }
    }
}

TEST(BandpassFilter, AnEmptyBlockFiltersNothing) {
    std::vector<std::int16_t> storage{1234, -1234};
    RunBandpass<BuildVariant>(*FindBandpassDesign(500), std::span(storage.data(), 0));
    EXPECT_EQ(storage, (std::vector<std::int16_t>{1234, -1234}));
}

// The recurrence written out from the filter's description, over whole
// arrays rather than a sliding delay line: scale in single precision, the
// double zeros, the poles in double precision, then the low 16 bits of the
// truncated output. `unwrapped` receives the truncated outputs before wrapping.
template <Variant V>
std::vector<std::int16_t> ReferenceBandpass(const Design& d, const std::vector<std::int16_t>& x,
                                            std::vector<double>* unwrapped = nullptr) {
    const std::size_t n = x.size();
    std::vector<float> u(n + 4, 0.0f), y(n + 4, 0.0f);  // four leading zeros: at rest
    std::vector<std::int16_t> out(n);
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t t = k + 4;  // u[t - j] is u(k - j)
        u[t] = static_cast<float>(static_cast<double>(x[k]) * static_cast<double>(d.gain));
        double v;
        if constexpr (V == Variant::Desktop) {
            v = (double(u[t]) + double(u[t - 4])) - 2.0 * double(u[t - 2]);
        } else {
            const float single = (u[t] + u[t - 4]) - 2.0f * u[t - 2];
            v = single;
        }
        const double sum = v + d.a1 * double(y[t - 1]) + d.a2 * double(y[t - 2]) +
                           d.a3 * double(y[t - 3]) + d.a4 * double(y[t - 4]);
        y[t] = static_cast<float>(sum);
        const double truncated = std::trunc(V == Variant::Desktop ? sum : double(y[t]));
        if (unwrapped) unwrapped->push_back(truncated);
        // Low 16 bits as a signed sample, by modular arithmetic.
        long long low = static_cast<long long>(truncated) % 65536;
        if (low < 0) low += 65536;
        out[k] = static_cast<std::int16_t>(low >= 32768 ? low - 65536 : low);
    }
    return out;
}

// Tones in and out of band under loud noise, from a fixed linear congruential generator.
std::vector<std::int16_t> NoisyBlock(std::size_t length) {
    std::vector<std::int16_t> samples(length);
    std::uint32_t state = 12345;
    for (std::size_t n = 0; n < length; ++n) {
        state = state * 1664525u + 1013904223u;
        const double noise = (static_cast<double>(state >> 8) / (1u << 24) - 0.5) * 16000;
        const double t = static_cast<double>(n) / SampleRate;
        const double value = noise + 6000 * std::sin(2 * Pi * 500 * t) +
                             4000 * std::sin(2 * Pi * 1003 * t) + 3000 * std::sin(2 * Pi * 251 * t);
        samples[n] = static_cast<std::int16_t>(std::clamp(value, -32768.0, 32767.0));
    }
    return samples;
}

TEST(BandpassFilter, BothPrecisionsMatchTheRecurrenceSampleForSample) {
    const auto block = NoisyBlock(40960);
    for (const Design& d : Designs) {
        const auto desktop = Filtered<Variant::Desktop>(d.mode, block);
        const auto handheld = Filtered<Variant::Handheld>(d.mode, block);
        EXPECT_EQ(desktop, ReferenceBandpass<Variant::Desktop>(d, block)) << d.mode;
        EXPECT_EQ(handheld, ReferenceBandpass<Variant::Handheld>(d, block)) << d.mode;

        // On this block the two precisions differ by one unit at most, on a
        // minority of samples: about one in ten for 250 Hz, one in fifty for
        // 500 Hz, one in six hundred for 1 kHz. Not rarely, and louder in-band
        // tones differ more (a 250 Hz tone of 27000 by up to six units): the
        // outputs' single-precision rounding, fed back through poles this close
        // to the unit circle, is amplified in both, differently.
        std::size_t differing = 0;
        for (std::size_t n = 0; n < block.size(); ++n) {
            EXPECT_LE(std::abs(desktop[n] - handheld[n]), 1) << d.mode << " at " << n;
            differing += desktop[n] != handheld[n];
        }
        EXPECT_LT(differing, block.size() / 4) << d.mode;
        EXPECT_GT(differing, 0u) << d.mode << ": the two precisions are not both in use";
    }
}

TEST(BandpassFilter, ANearFullScaleOnsetWrapsInsteadOfClipping) {
    for (const Design& d : Designs) {
        const auto block = Tone(d.peakHz, 32767, 8000);
        std::vector<double> unwrapped;
        const auto expected = ReferenceBandpass<BuildVariant>(d, block, &unwrapped);
        const auto out = Filtered(d.mode, block);
        EXPECT_EQ(out, expected) << d.mode;
        // The onset overshoots full scale somewhere, and there the sample wraps.
        const auto over = std::find_if(unwrapped.begin(), unwrapped.end(),
                                       [](double v) { return std::abs(v) > 32767; });
        ASSERT_NE(over, unwrapped.end()) << d.mode;
        const std::size_t at = static_cast<std::size_t>(over - unwrapped.begin());
        EXPECT_EQ(out[at], static_cast<std::int16_t>(*over > 0 ? *over - 65536 : *over + 65536))
            << d.mode << " at " << at;
    }
}

}  // namespace
}  // namespace keylark
