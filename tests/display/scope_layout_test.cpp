// The bands, plot and frame for the desktop program's client area (244 x 295,
// as a 250 x 320 fixed-border window gives) and the handheld's.
#include "display/scope_layout.h"

#include <gtest/gtest.h>

namespace keylark {
namespace {

void ExpectRect(const RECT& r, LONG left, LONG top, LONG right, LONG bottom) {
    EXPECT_EQ(r.left, left);
    EXPECT_EQ(r.top, top);
    EXPECT_EQ(r.right, right);
    EXPECT_EQ(r.bottom, bottom);
}

TEST(ScopeLayout, SurfaceIsOnePixelLargerThanTheClientArea) {
    const SurfaceSize size = MeasureSurface({0, 0, 244, 295});
    EXPECT_EQ(size.Width, 245);
    EXPECT_EQ(size.Height, 296);
    EXPECT_EQ(size.HalfHeight, 148);
}

TEST(ScopeLayout, DesktopBandsStackBelowHalfHeight) {
    const ScopeLayout l = ComputeScopeLayout({0, 0, 244, 295}, 148, 0);
    ExpectRect(l.TickerBand, 0, 149, 244, 169);  // 20 rows
    ExpectRect(l.StatusBand, 0, 170, 244, 185);  // 15 rows
    ExpectRect(l.PlotArea, 0, 186, 244, 295);
    EXPECT_EQ(l.PlotWidth, 245);
    const POINT frame[] = {{0, 295}, {0, 186}, {243, 186}, {243, 295}, {0, 295}};
    for (std::size_t i = 0; i < std::size(frame); ++i) {
        EXPECT_EQ(l.PlotFrame[i].x, frame[i].x) << "frame point " << i;
        EXPECT_EQ(l.PlotFrame[i].y, frame[i].y) << "frame point " << i;
    }
}

// The half height comes from creation; only the client's bottom and right move the plot.
TEST(ScopeLayout, HandheldPlotEndsAboveTheMenuBar) {
    const ScopeLayout l = ComputeScopeLayout({0, 0, 240, 268}, 134, 26);
    ExpectRect(l.PlotArea, 0, 172, 240, 242);
    EXPECT_EQ(l.PlotFrame[0].y, 242);
    EXPECT_EQ(l.PlotFrame[3].y, 242);
}

}  // namespace
}  // namespace keylark
