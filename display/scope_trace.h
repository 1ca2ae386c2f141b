// The points of the sample and envelope traces and the places of the mark
// bars, in pixel coordinates of the plot. Every float-to-integer step here is
// held within the plot (or a wide bound) first, so no product of a large or
// non-finite scale is ever converted out of range.
#pragma once

#include <windows.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "display/scope_layout.h"

namespace keylark {

// Both polylines share this store; the envelope overwrites the sample trace.
inline constexpr std::size_t TracePointCapacity = 250;
using TracePoints = std::array<POINT, TracePointCapacity>;

// The row heightPixels above PlotBottom, truncated and held within the plot.
// A NaN height (nothing sensible to show) sits on the bottom edge.
std::int32_t PlotRow(const ScopeLayout& layout, double heightPixels);

// Samples between the trace's points: one point per pixel column.
std::uint64_t TraceStep(std::size_t blockLength, std::int32_t plotWidth);

struct SampleTrace {
    std::int32_t PointCount = 0;  // points drawn; the envelope draws as many
    float SquarePeak = 0.0f;      // largest squared sample of points 1 to PointCount
};

// Fills points with the decimated block; RangeLow lies on PlotBottom and
// RangeHigh on PlotTop.
SampleTrace BuildSampleTrace(const ScopeLayout& layout, std::span<const std::int16_t> samples,
                             std::int16_t rangeHigh, std::int16_t rangeLow, TracePoints& points);

struct TraceScales {
    float Envelope = 0.0f;  // pixels per envelope unit; not finite for a silent block
    float Column = 0.0f;    // pixel columns per sample index
};

TraceScales ComputeTraceScales(const ScopeLayout& layout, float squarePeak,
                               std::size_t blockLength);

// Envelope values (and the threshold) against the block's square peak. A
// silent block has no such scale: everything it places sits on the bottom edge.
std::int32_t EnvelopeRow(const ScopeLayout& layout, const TraceScales& scales, double value);

// The column of a sample index; a negative index truncates toward zero.
std::int32_t SampleColumn(const ScopeLayout& layout, const TraceScales& scales, std::int32_t index);

// One point for the carried level, then one for each new pixel column, until
// the block or the store ends. Returns the number of points made.
std::size_t BuildEnvelopeTrace(const ScopeLayout& layout, const TraceScales& scales,
                               std::span<const double> envelope, double carriedLevel,
                               TracePoints& points);

// The same for values one per samplesPerTick samples of the trace, scaled
// pixelsPerUnit from the bottom edge: the first value starts at the left edge.
std::size_t BuildTickTrace(const ScopeLayout& layout, const TraceScales& scales,
                           std::span<const double> ticks, std::size_t samplesPerTick,
                           double pixelsPerUnit, TracePoints& points);

// A mark's bar runs from Left to Right on Row; its glyph's cell starts at
// (Left, PlotTop). A mark begun in the previous block starts at the left edge.
struct MarkBar {
    std::int32_t Left;
    std::int32_t Right;
    std::int32_t Row;
};

MarkBar PlaceMark(const ScopeLayout& layout, const TraceScales& scales, std::int32_t startIndex,
                  std::int32_t endIndex);

}  // namespace keylark
