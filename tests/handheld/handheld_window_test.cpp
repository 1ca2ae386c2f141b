// The handheld program's window: full-screen without a menu or a caption,
// moved clear of the menu bar, the pane that takes no activation, the display
// leaving the bar's rows undrawn (also when the bar could not be made, with
// no move then), the bar going with the window, and the handheld's core: the
// 19-character large-type line and the single-precision filter step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/bandpass_filter.h"
#include "core/decoder.h"
#include "core/text_output.h"
#include "fake_capture.h"
#include "handheld_fixture.h"
#include "handheld_shell.h"
#include "handheld_variant.h"
#include "resource_ids.h"
#include "signal/morse_signal.h"

namespace keylark {
namespace {

using test::HandheldWindowTest;

constexpr COLORREF Untouched = RGB(255, 0, 255);  // no drawing step uses it
constexpr COLORREF Orange = RGB(255, 100, 0);     // the plot's frame

RECT OuterOf(HWND window) {
    RECT outer{};
    GetWindowRect(window, &outer);
    return outer;
}

void ExpectRect(const RECT& r, int left, int top, int right, int bottom) {
    EXPECT_EQ(r.left, left);
    EXPECT_EQ(r.top, top);
    EXPECT_EQ(r.right, right);
    EXPECT_EQ(r.bottom, bottom);
}

// A block keyed with a tone, so that every drawing step has something to draw.
std::vector<std::int16_t> ToneBlock() {
    SignalOptions options;
    options.SnrDb = 20.0;
    std::vector<std::int16_t> block = KeyText("TEST TEST TEST", options);
    block.resize(DefaultBlockLength);
    return block;
}

class HandheldPicture : public HandheldWindowTest {
  protected:
    // Marks the whole surface, decodes a block, and expects the client's
    // bottom 26 rows untouched but for the plot frame's bottom edge on the first.
    void ExpectMenuBarRowsUndrawn() {
        HDC surface = program->Scope.SurfaceContext();
        const SurfaceSize size = program->Scope.Size();
        HBRUSH mark = CreateSolidBrush(Untouched);
        const RECT all{0, 0, size.Width, size.Height};
        FillRect(surface, &all, mark);
        DeleteObject(mark);
        DeliverBlock(ToneBlock());

        RECT client{};
        GetClientRect(window, &client);
        const int plotBottom = client.bottom - 26;
        int untouched = 0, frame = 0, drawnAbove = 0;
        for (int x = 0; x < client.right; ++x) {
            frame += GetPixel(surface, x, plotBottom) == Orange;
            drawnAbove += GetPixel(surface, x, plotBottom - 1) != Untouched;
            for (int y = plotBottom + 1; y < client.bottom; ++y) {
                untouched += GetPixel(surface, x, y) == Untouched;
            }
        }
        EXPECT_EQ(untouched, client.right * 25);
        EXPECT_EQ(frame, client.right);
        EXPECT_EQ(drawnAbove, client.right) << "the plot reaches down to its frame";
    }
};

TEST_F(HandheldPicture, AFullScreenWindowWithNoMenuOrCaptionEndsAboveTheBar) {
    const LONG style = GetWindowLongW(window, GWL_STYLE);
    EXPECT_TRUE(style & WS_POPUP);
    EXPECT_EQ(style & (WS_CAPTION | WS_THICKFRAME | WS_SYSMENU), 0);
    EXPECT_EQ(GetMenu(window), nullptr);
    EXPECT_EQ(GetWindowLongW(window, GWL_EXSTYLE) & ~WS_EX_NOPARENTNOTIFY, 0);
    // The screen's 240 x 320, shrunk by the bar's 26 rows.
    ExpectRect(OuterOf(window), 0, 0, 240, 294);

    // The pane and the picture were measured before the move: a 240 x 320 client.
    RECT pane = OuterOf(program->LogView);
    EXPECT_EQ(pane.right - pane.left, 241);
    EXPECT_EQ(pane.bottom - pane.top, 160);
    EXPECT_TRUE(GetWindowLongW(program->LogView, GWL_EXSTYLE) & WS_EX_NOACTIVATE);
    EXPECT_EQ(program->Scope.Size().Width, 241);
    EXPECT_EQ(program->Scope.Size().Height, 321);

    EXPECT_TRUE(program->Decoding.State.Capturing);
    EXPECT_EQ(PaneText(), L"Calibrating ... Please wait\r\n");

    // A setting change goes to the shell, which has nothing to do on a desktop.
    EXPECT_EQ(SendMessageW(window, WM_SETTINGCHANGE, SPI_SETWORKAREA, 0), 0);
    ExpectRect(OuterOf(window), 0, 0, 240, 294);
}

TEST_F(HandheldPicture, TheDisplayLeavesTheMenuBarsRowsUndrawn) {
    ExpectMenuBarRowsUndrawn();
}

// Resources without a menu-bar definition make SHCreateMenuBar fail.
void OpenShellWithoutBar(HWND window, HINSTANCE) {
    OpenHandheldShell(window, GetModuleHandleW(L"kernel32.dll"));
}

TEST_F(HandheldPicture, WithoutItsMenuBarTheProgramRunsUnmoved) {
    ShellVariant withoutBar = HandheldShell;
    withoutBar.ShellCreating = OpenShellWithoutBar;
    Open(withoutBar);
    EXPECT_EQ(MenuBar(), nullptr);
    ExpectRect(OuterOf(window), 0, 0, 240, 320);
    EXPECT_TRUE(program->Decoding.State.Capturing) << "the automatic start still runs";
    EXPECT_EQ(PaneText(), L"Calibrating ... Please wait\r\n");
    ExpectMenuBarRowsUndrawn();
    DestroyWindow(window);
    Pump();
    EXPECT_EQ(quitCode, 0);
}

TEST_F(HandheldWindowTest, ExitTakesTheMenuBarWithTheWindow) {
    HWND bar = MenuBar();
    ASSERT_TRUE(IsWindow(bar));
    UseDropDown(40001, L"E&xit");
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(IsWindow(bar));
    EXPECT_FALSE(test::Device.Open);
    EXPECT_EQ(quitCode, 0);
}

TEST_F(HandheldWindowTest, TheLargeTypeLineIsCutAtNineteen) {
    TextState& text = program->Decoding.Text;
    auto receiveE = [&] {
        text.ElementPattern.Clear();
        text.ElementPattern.Append(u".");
        CompleteCharacter(text);
    };
    for (int i = 0; i < 19; ++i) receiveE();
    EXPECT_EQ(text.TickerLine.View(), std::u16string(19, u'E'));
    receiveE();
    EXPECT_EQ(text.TickerLine.View(), std::u16string(18, u'E')) << "20 are over the limit";
}

// The program filters its blocks with the handheld's single-precision step,
// which on noise gives samples other than the desktop's.
TEST_F(HandheldWindowTest, TheFilterRunsInTheHandheldsPrecision) {
    std::vector<std::int16_t> noise(DefaultBlockLength);
    std::uint32_t state = 12345;
    for (std::int16_t& sample : noise) {
        state = state * 1664525u + 1013904223u;
        sample = static_cast<std::int16_t>(state >> 17) - 16384;
    }
    const BandpassDesign& design = *FindBandpassDesign(500);
    std::vector<std::int16_t> handheld = noise, desktop = noise;
    RunBandpass<Variant::Handheld>(design, handheld);
    RunBandpass<Variant::Desktop>(design, desktop);
    ASSERT_NE(handheld, desktop);

    program->Decoding.Settings.FilterMode = 500;
    DeliverBlock(noise);
    const std::int16_t* filtered = program->Decoding.Buffers.AnalysisBuffer;
    EXPECT_TRUE(std::equal(handheld.begin(), handheld.end(), filtered));
}

}  // namespace
}  // namespace keylark
