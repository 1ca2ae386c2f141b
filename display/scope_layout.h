// Where the scope's bands and plot lie in the lower half of the window. The
// surface is measured once, when the window is made; the regions are worked
// out again from the current client rectangle on every drawn tick.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>

namespace keylark {

// The sizes in which the desktop and handheld pictures differ.
struct ScopeSizes {
    std::int32_t TickerFontHeight;
    std::int32_t TickerFontWidth;
    std::int32_t TickerFontWeight;
    // Client rows at the bottom left undrawn: the handheld's menu bar covers them.
    std::int32_t MenuBarAllowance;
};

inline constexpr ScopeSizes DesktopScopeSizes{30, 8, 700, 0};
inline constexpr ScopeSizes HandheldScopeSizes{20, 10, 700, 26};

// The off-screen surface: one pixel wider and taller than the client area.
struct SurfaceSize {
    std::int32_t Width;
    std::int32_t Height;
    std::int32_t HalfHeight;  // also the text pane's height
};

SurfaceSize MeasureSurface(const RECT& client);

struct ScopeLayout {
    RECT TickerBand;
    RECT StatusBand;
    // left L, top PlotTop, right R, bottom PlotBottom
    RECT PlotArea;
    std::int32_t PlotWidth;  // R - L + 1, at least 1 for any client rectangle
    std::array<POINT, 5> PlotFrame;
};

ScopeLayout ComputeScopeLayout(const RECT& client, std::int32_t halfHeight,
                               std::int32_t menuBarAllowance);

}  // namespace keylark
