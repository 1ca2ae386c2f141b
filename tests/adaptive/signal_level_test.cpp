#include "adaptive/signal_level.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>

#include "signal/gaussian_noise.h"

namespace keylark::adaptive {
namespace {

constexpr double Noise = 0.02;  // a tick's, with marks of amplitude 1: 20 dB in 500 Hz
constexpr int DotTicks = 60;    // 20 WPM

// A signal learnt at amplitude 1 fades during a pause; the mark after it is
// weighed at its own level from its first tick, whether it is a dot, which
// ends before its first tick is weighed, or a dash, which does not.
TEST(SignalLevel, TakesAFadedMarksLevelBeforeItsFirstTickIsWeighed) {
    struct Case {
        double Amplitude;
        int MarkTicks;
    };
    for (const Case c : {Case{0.3, DotTicks}, Case{0.3, 3 * DotTicks}, Case{0.45, 3 * DotTicks},
                         Case{0.3, 12 * DotTicks}}) {
        GaussianNoise gauss(7);
        const double deviation = std::sqrt(Noise / 2.0);
        SignalLevel level;
        level.SetTickNoisePower(Noise);
        level.SetAverageTicks(36);
        std::size_t pushed = 0;
        const auto push = [&](double amplitude, int ticks) {
            for (int i = 0; i < ticks; ++i, ++pushed) {
                level.Push(std::complex<double>(amplitude + deviation * gauss.Sample(), deviation * gauss.Sample()));
            }
        };
        for (int dot = 0; dot < 20; ++dot) {
            push(1.0, DotTicks);
            push(0.0, DotTicks);
        }
        ASSERT_NEAR(level.Amplitude(), 1.0, 0.2);
        push(0.0, 2000);
        // Every tick of the mark, as it is handed on to be weighed: the
        // level it is weighed at.
        const std::size_t markStart = pushed;
        const std::size_t late = SignalLevel::LookAheadTicks;
        double farthest = 0.0;
        for (int i = 0; i < c.MarkTicks + static_cast<int>(late); ++i) {
            push(i < c.MarkTicks ? c.Amplitude : 0.0, 1);
            const std::size_t handedOn = pushed - 1 - late;
            if (handedOn >= markStart && handedOn < markStart + static_cast<std::size_t>(c.MarkTicks)) {
                farthest = std::max(farthest, std::abs(std::log(level.Amplitude() / c.Amplitude)));
            }
        }
        // Within 3 dB of the mark's own amplitude at every tick.
        EXPECT_LT(farthest, std::log(std::sqrt(2.0))) << c.Amplitude << " for " << c.MarkTicks << " ticks";
    }
}

}  // namespace
}  // namespace keylark::adaptive
