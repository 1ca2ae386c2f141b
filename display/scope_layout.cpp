/*
 * Works out from a client rectangle the size of the off-screen surface and the places of the
 * bands, plot and frame drawn on it, all below the surface's half height.
 */
#include "display/scope_layout.h"

namespace keylark {

namespace {

// Rows below HalfHeight: the ticker band, a spare row, the status band, a spare
// row, then the plot.
constexpr std::int32_t TickerBandTop = 1;
constexpr std::int32_t TickerBandBottom = 21;
constexpr std::int32_t StatusBandTop = 22;
constexpr std::int32_t StatusBandBottom = 37;
constexpr std::int32_t PlotTopOffset = 38;

}  // namespace

// A client from 0 to 480 gives 481 rows and a half height of 240, rounded down.
SurfaceSize MeasureSurface(const RECT& client) {
    const std::int32_t height = client.bottom - client.top + 1;
    return {client.right - client.left + 1, height, height / 2};
}

ScopeLayout ComputeScopeLayout(const RECT& client, std::int32_t halfHeight,
                               std::int32_t menuBarAllowance) {
    const std::int32_t l = client.left;
    const std::int32_t r = client.right;
    const std::int32_t plotTop = halfHeight + PlotTopOffset;
    const std::int32_t plotBottom = client.bottom - menuBarAllowance;
    // At half height 240 the plot starts at row 278. The frame repeats its first corner because
    // Polyline does not close a shape.
    return {
        .TickerBand = {l, halfHeight + TickerBandTop, r, halfHeight + TickerBandBottom},
        .StatusBand = {l, halfHeight + StatusBandTop, r, halfHeight + StatusBandBottom},
        .PlotArea = {l, plotTop, r, plotBottom},
        .PlotWidth = r - l + 1,
        .PlotFrame = {{{l, plotBottom},
                       {l, plotTop},
                       {r - 1, plotTop},
                       {r - 1, plotBottom},
                       {l, plotBottom}}},
    };
}

}  // namespace keylark
