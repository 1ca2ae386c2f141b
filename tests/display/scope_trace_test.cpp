// The trace points, envelope points and mark places on the desktop program's
// plot: client 244 x 295, so L = 0, R = 244, PlotTop = 186, PlotBottom = 295
// (109 rows) and PlotWidth = 245.
#include "display/scope_trace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace keylark {
namespace {

constexpr std::size_t Block = 40960;
constexpr std::int32_t Top = 186;
constexpr std::int32_t Bottom = 295;

ScopeLayout Plot(LONG clientWidth) {
    return ComputeScopeLayout({0, 0, clientWidth, 295}, 148, 0);
}

TEST(TraceStep, RoundsTheSamplesPerColumn) {
    EXPECT_EQ(TraceStep(Block, 245), 167u);  // 167.18
    EXPECT_EQ(TraceStep(Block, 250), 164u);  // 163.84
    EXPECT_EQ(TraceStep(Block, 1), Block);   // a one-column plot steps over the block
    EXPECT_EQ(TraceStep(100, 1000), 0u);     // 0.1: every point shows sample 0
}

// Samples 0 to 109 above RangeLow 0 map one to one onto rows (TraceScale 1).
TEST(SampleTrace, ShowsEvery167thSampleOnePointPerColumn) {
    std::vector<std::int16_t> samples(Block);
    for (std::size_t i = 0; i < Block; ++i) samples[i] = static_cast<std::int16_t>(i / 167 % 100);
    samples[0] = 109;  // on PlotTop; point 0 does not count toward SquarePeak
    TracePoints points{};
    const SampleTrace trace = BuildSampleTrace(Plot(244), samples, 109, 0, points);

    EXPECT_EQ(trace.PointCount, 245);
    EXPECT_EQ(trace.SquarePeak, 99.0f * 99.0f);
    EXPECT_EQ(points[0].x, 0);
    EXPECT_EQ(points[0].y, Top);
    for (int k = 1; k <= 245; ++k) {
        EXPECT_EQ(points[k].x, k);
        EXPECT_EQ(points[k].y, Bottom - k % 100) << "point " << k;
    }
}

// With a 245-sample block each point is one sample; RangeLow -100, RangeHigh 9.
TEST(SampleTrace, HoldsSamplesOutsideTheRangeAtTheEdges) {
    struct Case {
        std::int16_t Sample;
        std::int32_t Row;
    } const cases[] = {
        {-1100, Bottom},               // far below RangeLow, and the leftmost point
        {-100, Bottom},                // RangeLow itself
        {-50, Bottom - 50}, {9, Top},  // RangeHigh
        {1009, Top},                   // far above
        {-32768, Bottom},   {32767, Top},
    };
    std::vector<std::int16_t> samples(245, 0);
    for (std::size_t k = 0; k < std::size(cases); ++k) samples[k] = cases[k].Sample;
    TracePoints points{};
    BuildSampleTrace(Plot(244), samples, 9, -100, points);
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        EXPECT_EQ(points[k].y, cases[k].Row) << "sample " << cases[k].Sample;
    }
}

TEST(SampleTrace, EqualRangeBoundsGiveEdgesNotAConversionOfInfinity) {
    const std::vector<std::int16_t> samples{5, 5, 6, 4};
    TracePoints points{};
    BuildSampleTrace(ComputeScopeLayout({0, 0, 3, 295}, 148, 0), samples, 5, 5, points);
    EXPECT_EQ(points[0].y, Bottom);  // 0 x infinity: on RangeLow's edge
    EXPECT_EQ(points[2].y, Top);
    EXPECT_EQ(points[3].y, Bottom);
}

TEST(SampleTrace, OneColumnPlotHasNoTrace) {
    const std::vector<std::int16_t> samples(Block, 1000);
    TracePoints points{};
    const SampleTrace trace = BuildSampleTrace(Plot(0), samples, 32767, -32768, points);
    EXPECT_EQ(trace.PointCount, 0);
    EXPECT_EQ(trace.SquarePeak, 0.0f);
}

// 401 columns need more points than the store holds: both traces stop at its end.
TEST(SampleTrace, PlotWiderThanTheStoreStopsAtItsEnd) {
    const std::vector<std::int16_t> samples(Block, 1000);
    const std::vector<double> envelope(Block, 0.0);
    const ScopeLayout wide = Plot(400);
    TracePoints points{};
    const SampleTrace trace = BuildSampleTrace(wide, samples, 32767, -32768, points);
    EXPECT_EQ(trace.PointCount, 249);
    const TraceScales scales = ComputeTraceScales(wide, trace.SquarePeak, Block);
    EXPECT_EQ(BuildEnvelopeTrace(wide, scales, envelope, 0.0, points), TracePointCapacity);
    EXPECT_EQ(points[249].x, 249);
}

TEST(TraceScales, ComeFromTheSquarePeakAndTheBlock) {
    const TraceScales scales = ComputeTraceScales(Plot(244), 4096.0f, Block);
    EXPECT_EQ(scales.Envelope, 109.0f / 4096.0f);
    EXPECT_EQ(scales.Column, 245.0f / 40960.0f);
    EXPECT_FALSE(std::isfinite(ComputeTraceScales(Plot(244), 0.0f, Block).Envelope));
}

TEST(EnvelopeRow, HoldsEveryValueWithinThePlot) {
    const ScopeLayout plot = Plot(244);
    const TraceScales half{.Envelope = 0.5f, .Column = 0.0f};
    const TraceScales silent = ComputeTraceScales(plot, 0.0f, Block);
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const TraceScales& Scales;
        double Value;
        std::int32_t Row;
    } const cases[] = {
        {half, 100.0, Bottom - 50},
        {half, 101.9, Bottom - 50},  // truncated
        {half, 1.0, Bottom},
        {half, -3.0, Bottom},
        {half, 1e300, Top},  // far above the plot, held at its top
        {half, inf, Top},
        {half, std::nan(""), Bottom},
        // A silent block (SquarePeak 0) puts everything on the bottom edge.
        {silent, 0.0, Bottom},
        {silent, 5000.0, Bottom},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EnvelopeRow(plot, c.Scales, c.Value), c.Row) << "value " << c.Value;
    }
}

// Column scale 245/40960: sample 167 is the last in column 0, 168 the first in column 1.
TEST(EnvelopeTrace, OnePointPerColumnFromItsFirstSample) {
    const ScopeLayout plot = Plot(244);
    const TraceScales scales{.Envelope = 0.5f, .Column = 245.0f / 40960.0f};
    std::vector<double> envelope(Block, 0.0);
    envelope[167] = 200.0;
    envelope[168] = 60.0;
    envelope[Block - 1] = 100.0;  // column 244 begins at sample 40793
    envelope[40793] = 40.0;
    TracePoints points{};
    ASSERT_EQ(BuildEnvelopeTrace(plot, scales, envelope, 20.0, points), 245u);
    EXPECT_EQ(points[0].y, Bottom - 10);  // the carried level
    EXPECT_EQ(points[1].y, Bottom - 30);
    EXPECT_EQ(points[244].y, Bottom - 20);
    for (int j = 0; j < 245; ++j) EXPECT_EQ(points[j].x, j);
}

TEST(MarkPlace, BarSpansTheMarkAndStartsNoFurtherLeftThanThePlot) {
    const ScopeLayout plot = Plot(244);
    const TraceScales scales{.Envelope = 1.0f, .Column = 245.0f / 40960.0f};
    EXPECT_EQ(SampleColumn(plot, scales, -1000), -5);  // -5.98, toward zero

    const MarkBar begunBefore = PlaceMark(plot, scales, -1000, 2000);
    EXPECT_EQ(begunBefore.Left, 0);
    EXPECT_EQ(begunBefore.Right, 11);
    EXPECT_EQ(begunBefore.Row, Top + 10);

    const MarkBar dot = PlaceMark(plot, scales, 8192, 16384);
    EXPECT_EQ(dot.Left, 49);
    EXPECT_EQ(dot.Right, 98);
}

TEST(MarkPlace, ColumnOfAnExtremeIndexIsHeldNotConverted) {
    const ScopeLayout plot = Plot(244);
    const TraceScales steep{.Envelope = 1.0f, .Column = 245.0f};  // a 1-sample block
    EXPECT_EQ(SampleColumn(plot, steep, std::numeric_limits<std::int32_t>::max()), 1 << 30);
    EXPECT_EQ(SampleColumn(plot, steep, std::numeric_limits<std::int32_t>::min()), -(1 << 30));
    const TraceScales empty = ComputeTraceScales(plot, 1.0f, 0);  // 0 x infinity
    EXPECT_EQ(SampleColumn(plot, empty, 0), 0);
}

}  // namespace
}  // namespace keylark
