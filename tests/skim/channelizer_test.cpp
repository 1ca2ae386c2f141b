#include "skim/channelizer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "signal/gaussian_noise.h"

namespace keylark::skim {
namespace {

struct ChannelPower {
    std::vector<double> Power;  // mean power of each channel over the run, after it settles
    std::vector<std::complex<float>> Last;
};

ChannelPower Channelize(int rate, const std::vector<std::complex<float>>& input) {
    Channelizer c(rate);
    ChannelPower out;
    out.Power.assign(c.Count(), 0.0);
    int ticks = 0;
    c.Feed(input, [&](std::span<const std::complex<float>> bins) {
        if (++ticks <= 20) return;  // the filter filling
        for (std::size_t k = 0; k < bins.size(); ++k) out.Power[k] += std::norm(bins[k]);
        out.Last.assign(bins.begin(), bins.end());
    });
    for (double& p : out.Power) p /= ticks - 20;
    return out;
}

std::vector<std::complex<float>> Tone(int rate, double hz, int samples) {
    std::vector<std::complex<float>> x(static_cast<std::size_t>(samples));
    for (int n = 0; n < samples; ++n) {
        x[static_cast<std::size_t>(n)] = std::polar(1.0f, static_cast<float>(2.0 * std::numbers::pi * hz * n / rate));
    }
    return x;
}

// A tone anywhere within 250 Hz of a channel's centre comes out of it at unit
// gain; two channels away it is 60 dB down. Negative frequencies land in the
// upper channels.
TEST(Channelizer, PassesItsOwnQuarterAndStopsTheRest) {
    const int rate = 48000;
    const std::size_t count = rate / 500;
    struct Case {
        double Hz;
        long Channel;
    };
    for (const Case c : {Case{3000.0, 6}, Case{3240.0, 6}, Case{2760.0, 6}, Case{-1240.0, -2}, Case{10.0, 0}}) {
        const ChannelPower p = Channelize(rate, Tone(rate, c.Hz, rate / 2));
        const std::size_t k = static_cast<std::size_t>((c.Channel + static_cast<long>(count)) % static_cast<long>(count));
        EXPECT_NEAR(10.0 * std::log10(p.Power[k]), 0.0, 0.3) << c.Hz;
        for (std::size_t other = 0; other < count; ++other) {
            const std::size_t distance = std::min((other + count - k) % count, (k + count - other) % count);
            if (distance >= 2) {
                EXPECT_LT(10.0 * std::log10(p.Power[other] + 1e-30), -60.0) << c.Hz << " in " << other;
            }
        }
    }
}

// White noise of unit power per sample: each channel holds the noise gain.
TEST(Channelizer, NoiseGainIsWhatNoiseGets) {
    const int rate = 16000;
    GaussianNoise noise(3);
    std::vector<std::complex<float>> x(static_cast<std::size_t>(rate) * 20);
    for (auto& s : x) {
        s = {static_cast<float>(noise.Sample() / std::sqrt(2.0)), static_cast<float>(noise.Sample() / std::sqrt(2.0))};
    }
    const ChannelPower p = Channelize(rate, x);
    Channelizer c(rate);
    for (std::size_t k = 0; k < p.Power.size(); ++k) EXPECT_NEAR(p.Power[k] / c.NoiseGain(), 1.0, 0.1) << k;
}

TEST(Channelizer, AcceptsRatesItCanCut) {
    for (const int rate : {8000, 12000, 24000, 48000, 96000, 192000}) EXPECT_TRUE(Channelizer::Accepts(rate)) << rate;
    for (const int rate : {0, -48000, 44100, 11025, 14000, 7000}) EXPECT_FALSE(Channelizer::Accepts(rate)) << rate;
    EXPECT_THROW(Channelizer(44100), std::invalid_argument);
}

}  // namespace
}  // namespace keylark::skim
