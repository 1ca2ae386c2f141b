// The adaptive picture: the samples lined up with the ticks decided on them,
// the marks as key-down runs, the trace's bounds and lamp, the status line.
#include "adaptive_decoding/adaptive_scope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace keylark {
namespace {

using adaptive::AdaptiveDelaySamples;
using adaptive::AdaptiveReadings;
using adaptive::AdaptiveTick;
using adaptive::AdaptiveTickSamples;

TEST(AdaptiveScope, LinesTheSamplesUpWithTheTicksDecidedOnThem) {
    constexpr std::size_t block = 800;  // 100 ticks
    AdaptiveScope scope(block);
    // 150 ticks' worth fed; the key down for ticks 120 to 129.
    std::vector<std::int16_t> samples(150 * AdaptiveTickSamples);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>(i);
    scope.AddSamples(samples);
    for (std::size_t k = 0; k < 150; ++k) {
        scope.AddTick({static_cast<double>(k), 50.0, k >= 120 && k < 130});
    }
    AdaptiveReadings readings;
    readings.WordsPerMinute = 240.0;  // a dot of 5 ticks: the 10-tick mark is no dash
    const AdaptivePicture p = scope.Compose(readings, u"CQ");

    ASSERT_EQ(p.Envelope.size(), 100u);
    EXPECT_EQ(p.Envelope.front(), 50.0);
    ASSERT_EQ(p.Samples.size(), block);
    // Tick 50 was decided on the sample fed AdaptiveDelaySamples before its
    // own, which lies before the first: the delay starts out silent.
    const std::size_t firstSample = 50 * AdaptiveTickSamples;
    for (std::size_t i = 0; i < block; ++i) {
        const std::int64_t fed = static_cast<std::int64_t>(firstSample + i) -
                                 static_cast<std::int64_t>(AdaptiveDelaySamples);
        ASSERT_EQ(p.Samples[i], fed < 0 ? 0 : fed) << i;
    }
    ASSERT_EQ(p.Marks.size(), 1u);
    EXPECT_EQ(p.Marks[0].StartIndex, 70 * 8);
    EXPECT_EQ(p.Marks[0].EndIndex, 80 * 8);
    EXPECT_FALSE(p.Marks[0].IsDash);
    EXPECT_EQ(p.Threshold, 50.0);
    EXPECT_DOUBLE_EQ(p.FullScale, 1.25 * 149.0);
    EXPECT_EQ(p.Ticker, u"CQ");
}

TEST(AdaptiveScope, BoundsTheTraceByItsPeakAndLightsTheLampPastTheLimit) {
    struct Case {
        std::int16_t loudest;
        std::int16_t bound;
        bool overload;
    };
    for (const Case c : {Case{0, 1, false}, Case{-32699, 32699, false}, Case{32700, 32700, true},
                         Case{-32768, 32767, true}}) {
        AdaptiveScope scope(80);
        std::vector<std::int16_t> samples(AdaptiveDelaySamples + 80, 3);
        samples[40] = c.loudest;  // shown once the delay has passed
        scope.AddSamples(samples);
        for (std::size_t k = 0; k < samples.size() / AdaptiveTickSamples; ++k) scope.AddTick({});
        const AdaptivePicture p = scope.Compose({}, u"");
        EXPECT_EQ(p.RangeHigh, std::max<std::int16_t>(c.bound, 3)) << c.loudest;
        EXPECT_EQ(p.RangeLow, -p.RangeHigh);
        EXPECT_EQ(p.Overload, c.overload) << c.loudest;
        EXPECT_EQ(p.FullScale, 1.0);  // nothing to scale against
    }
}

TEST(AdaptiveScope, StatusShowsTheReadingsAndNothingNotFinite) {
    AdaptiveReadings r;
    r.SignalToNoiseDb = 12.7;
    r.ToneHz = 699.6;
    r.WordsPerMinute = 29.6;
    EXPECT_EQ(FormatAdaptiveStatus(r), u"S/N=12 TONE=700Hz WPM=30");
    r.SignalToNoiseDb = std::numeric_limits<double>::infinity();
    r.ToneHz = std::nan("");
    r.WordsPerMinute = 0.0;
    EXPECT_EQ(FormatAdaptiveStatus(r), u"S/N=0 TONE=0Hz WPM=0");
}

}  // namespace
}  // namespace keylark
