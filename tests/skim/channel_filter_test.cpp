#include "skim/channel_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "signal/gaussian_noise.h"
#include "skim/channelizer.h"

namespace keylark::skim {
namespace {

constexpr int SettleTicks = static_cast<int>(ChannelFilter::SpanTicks);
constexpr int MeasuredTicks = 4000;

// A tone's power through the filter in dB, every tick of the output counted
// (so that whatever the kept ticks fold onto the band shows too).
double GainDb(const ChannelFilter& filter, double hz) {
    ChannelFilterState state(filter);
    double power = 0.0;
    for (int n = 0; n < SettleTicks + MeasuredTicks; ++n) {
        const double turn = 2.0 * std::numbers::pi * hz * n / TickRate;
        const std::complex<float> out = state.Push({static_cast<float>(std::cos(turn)), static_cast<float>(std::sin(turn))});
        if (n >= SettleTicks) power += std::norm(out);
    }
    return 10.0 * std::log10(power / MeasuredTicks);
}

TEST(ChannelFilter, PassesTheBandWholeAndLeavesANeighbourOutside) {
    const ChannelFilter filter;
    struct Case {
        double Hz;
        double LeastDb, MostDb;
    };
    // Flat to 14 Hz either side (a third of a dB at its edge); 50 dB down
    // from 28 Hz across the whole tick band, where the kept ticks' rate
    // (250 Hz) would fold a tone back.
    const Case cases[] = {
        {0.0, -0.05, 0.05},    {7.0, -0.05, 0.05},     {-7.0, -0.05, 0.05},    {14.0, -0.35, 0.05},
        {-14.0, -0.35, 0.05},   {28.0, -200.0, -50.0},  {-28.0, -200.0, -50.0}, {50.0, -200.0, -50.0},
        {100.0, -200.0, -50.0}, {236.0, -200.0, -50.0}, {250.0, -200.0, -50.0}, {-264.0, -200.0, -50.0},
        {375.0, -200.0, -50.0}, {490.0, -200.0, -50.0}, {500.0, -200.0, -50.0},
    };
    for (const Case& c : cases) {
        const double db = GainDb(filter, c.Hz);
        EXPECT_GE(db, c.LeastDb) << c.Hz << " Hz";
        EXPECT_LE(db, c.MostDb) << c.Hz << " Hz";
    }
}

// The noise a moving average after the filter leaves is what the channel's
// key decisions are set against: white noise of unit power a tick, measured.
TEST(ChannelFilter, TellsTheNoiseAnAverageAfterItLeaves) {
    const ChannelFilter filter;
    for (const int average : {4, 24, 60, 128}) {
        ChannelFilterState state(filter);
        GaussianNoise noise(static_cast<std::uint32_t>(average));
        std::vector<std::complex<float>> out;
        constexpr int Ticks = 400000;
        std::complex<double> sum{};
        double power = 0.0;
        for (int n = 0; n < Ticks; ++n) {
            const std::complex<float> v(static_cast<float>(noise.Sample() * std::sqrt(0.5)),
                                        static_cast<float>(noise.Sample() * std::sqrt(0.5)));
            out.push_back(state.Push(v));
            sum += std::complex<double>(out.back());
            if (n >= average) sum -= std::complex<double>(out[static_cast<std::size_t>(n - average)]);
            if (n >= SettleTicks) power += std::norm(sum / static_cast<double>(average));
        }
        const double measured = power / (Ticks - SettleTicks);
        EXPECT_NEAR(measured / filter.AveragedSquares(average), 1.0, 0.04) << average << " ticks";
    }
}

}  // namespace
}  // namespace keylark::skim
