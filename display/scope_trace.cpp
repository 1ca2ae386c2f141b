#include "display/scope_trace.h"

#include <algorithm>
#include <cmath>

namespace keylark {

namespace {

constexpr std::int32_t MarkBarDepth = 10;  // rows below PlotTop

// Columns this far off the plot are off any surface; holding the product here
// only keeps its conversion defined.
constexpr float ColumnLimit = 1 << 30;

}  // namespace

// The height is held to one row past either edge before it is truncated, which
// changes no row inside the plot and lets nothing out of range be converted.
std::int32_t PlotRow(const ScopeLayout& layout, double heightPixels) {
    const std::int32_t top = layout.PlotArea.top;
    const std::int32_t bottom = layout.PlotArea.bottom;
    const double span = std::max(0, bottom - top) + 1.0;
    const double height = std::isnan(heightPixels) ? 0.0 : std::clamp(heightPixels, -1.0, span);
    const std::int32_t row = bottom - static_cast<std::int32_t>(height);
    return std::max(std::min(row, bottom), top);
}

std::uint64_t TraceStep(std::size_t blockLength, std::int32_t plotWidth) {
    return static_cast<std::uint64_t>(static_cast<double>(blockLength) / plotWidth + 0.5);
}

SampleTrace BuildSampleTrace(const ScopeLayout& layout, std::span<const std::int16_t> samples,
                             std::int16_t rangeHigh, std::int16_t rangeLow, TracePoints& points) {
    if (samples.empty()) return {};
    const float traceScale = static_cast<float>(layout.PlotArea.bottom - layout.PlotArea.top) /
                             static_cast<float>(rangeHigh - rangeLow);
    const auto place = [&](std::int16_t s) {
        return PlotRow(layout, static_cast<float>(s - rangeLow) * traceScale);
    };
    const std::uint64_t step = TraceStep(samples.size(), layout.PlotWidth);

    points[0] = {layout.PlotArea.left, place(samples[0])};
    SampleTrace trace;
    for (std::size_t k = 1; k < points.size(); ++k) {
        const std::uint64_t index = k * step;
        if (index >= samples.size()) break;
        const std::int16_t s = samples[index];
        points[k] = {points[k - 1].x + 1, place(s)};
        trace.SquarePeak = std::max(trace.SquarePeak, static_cast<float>(s * s));
        trace.PointCount = static_cast<std::int32_t>(k);
    }
    return trace;
}

TraceScales ComputeTraceScales(const ScopeLayout& layout, float squarePeak,
                               std::size_t blockLength) {
    return {
        .Envelope = static_cast<float>(layout.PlotArea.bottom - layout.PlotArea.top) / squarePeak,
        .Column = static_cast<float>(layout.PlotWidth) / static_cast<float>(blockLength),
    };
}

std::int32_t EnvelopeRow(const ScopeLayout& layout, const TraceScales& scales, double value) {
    // SquarePeak 0: the quotient is infinite or NaN and the bottom edge is the
    // only place that says "nothing to scale against".
    if (!std::isfinite(scales.Envelope)) return PlotRow(layout, 0.0);
    return PlotRow(layout, scales.Envelope * value);
}

std::int32_t SampleColumn(const ScopeLayout& layout, const TraceScales& scales,
                          std::int32_t index) {
    const float offset = static_cast<float>(index) * scales.Column;
    if (std::isnan(offset)) return layout.PlotArea.left;
    return layout.PlotArea.left +
           static_cast<std::int32_t>(std::clamp(offset, -ColumnLimit, ColumnLimit));
}

namespace {

// One point at the left edge for `first`, then one for each new pixel column,
// from the first value that falls in it, until the values or the store end.
template <typename RowOf>
std::size_t BuildColumnTrace(const ScopeLayout& layout, const TraceScales& scales,
                             std::span<const double> values, double first,
                             std::size_t samplesPerValue, RowOf rowOf, TracePoints& points) {
    points[0] = {layout.PlotArea.left, rowOf(first)};
    std::size_t count = 1;
    std::int32_t lastColumn = layout.PlotArea.left;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::int32_t column =
            SampleColumn(layout, scales, static_cast<std::int32_t>(i * samplesPerValue));
        if (column > lastColumn) {
            // A plot wider than the store: the trace stops at its last point.
            if (count == points.size()) break;
            points[count++] = {column, rowOf(values[i])};
        }
        lastColumn = column;
    }
    return count;
}

}  // namespace

std::size_t BuildEnvelopeTrace(const ScopeLayout& layout, const TraceScales& scales,
                               std::span<const double> envelope, double carriedLevel,
                               TracePoints& points) {
    return BuildColumnTrace(
        layout, scales, envelope, carriedLevel, 1,
        [&](double value) { return EnvelopeRow(layout, scales, value); }, points);
}

std::size_t BuildTickTrace(const ScopeLayout& layout, const TraceScales& scales,
                           std::span<const double> ticks, std::size_t samplesPerTick,
                           double pixelsPerUnit, TracePoints& points) {
    if (ticks.empty()) return 0;
    return BuildColumnTrace(
        layout, scales, ticks, ticks.front(), samplesPerTick,
        [&](double value) { return PlotRow(layout, value * pixelsPerUnit); }, points);
}

MarkBar PlaceMark(const ScopeLayout& layout, const TraceScales& scales, std::int32_t startIndex,
                  std::int32_t endIndex) {
    return {
        .Left =
            std::max<std::int32_t>(SampleColumn(layout, scales, startIndex), layout.PlotArea.left),
        .Right = SampleColumn(layout, scales, endIndex),
        .Row = layout.PlotArea.top + MarkBarDepth,
    };
}

}  // namespace keylark
