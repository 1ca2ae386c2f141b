#include "skim/channel_squelch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "signal/gaussian_noise.h"

namespace keylark::skim {
namespace {

// Ten seconds of a channel's envelope: marks of the amplitude given (keyed
// 60 ms on, 60 ms off, a pause of 0.4 s every 2 s) in complex noise of the
// RMS given; how much of the last eight seconds the squelch was open.
double OpenShare(double marks, double noiseRms) {
    ChannelSquelch squelch;
    GaussianNoise noise(3);
    int open = 0, judged = 0;
    for (int tick = 0; tick < 10000; ++tick) {
        const bool down = tick % 2000 < 1600 && tick % 120 < 60;
        const std::complex<double> n(noise.Sample(), noise.Sample());
        squelch.Push(std::abs((down ? marks : 0.0) + noiseRms * n / std::sqrt(2.0)));
        if (tick >= 2000 && tick % 10 == 0) {
            ++judged;
            open += squelch.Open();
        }
    }
    return static_cast<double>(open) / judged;
}

// As the engine's: open while the marks stand 9 dB over the noise's RMS,
// shut under 8 dB, shut on noise alone, open on digital silence.
TEST(ChannelSquelch, OpensOnlyOnMarksClearOfTheNoise) {
    struct Case {
        const char* What;
        double Marks, Noise;
        double LeastOpen, MostOpen;
    };
    const Case cases[] = {
        {"noise alone", 0.0, 100.0, 0.0, 0.0},
        {"marks 4 dB over the noise", 158.0, 100.0, 0.0, 0.0},
        {"marks 12 dB over the noise", 398.0, 100.0, 1.0, 1.0},
        {"marks over digital silence", 1000.0, 0.0, 1.0, 1.0},
    };
    for (const Case& c : cases) {
        const double share = OpenShare(c.Marks, c.Noise);
        EXPECT_GE(share, c.LeastOpen) << c.What;
        EXPECT_LE(share, c.MostOpen) << c.What;
    }
}

// Shut until a second has been heard; shut again once forgotten.
TEST(ChannelSquelch, JudgesOnlyWhatItHasHeard) {
    ChannelSquelch squelch;
    for (int tick = 0; tick < 990; ++tick) squelch.Push(tick % 120 < 60 ? 1000.0 : 1.0);
    EXPECT_FALSE(squelch.Judging());
    EXPECT_FALSE(squelch.Open());
    for (int tick = 0; tick < 20; ++tick) squelch.Push(1000.0);
    EXPECT_TRUE(squelch.Open());
    squelch.Reset();
    EXPECT_FALSE(squelch.Open());
}

}  // namespace
}  // namespace keylark::skim
