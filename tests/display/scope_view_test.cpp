// The scope's picture, read back pixel by pixel. Desktop client area 244 x 295:
// surface 245 x 296, HalfHeight 148, TickerBand rows 149-168, StatusBand rows
// 170-184, PlotTop 186, PlotBottom 295, L = 0, R = 244.
#include "display/scope_view.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/decoder.h"
#include "scope_fixture.h"

namespace keylark::test {
namespace {

constexpr COLORREF Black = RGB(0, 0, 0);
constexpr COLORREF White = RGB(255, 255, 255);
constexpr COLORREF Green = RGB(0, 255, 0);
constexpr COLORREF Red = RGB(255, 0, 0);
constexpr COLORREF Blue = RGB(0, 0, 200);
constexpr COLORREF Orange = RGB(255, 100, 0);
constexpr COLORREF Yellow = RGB(255, 255, 0);

constexpr int Width = 244;
constexpr int Height = 295;
constexpr int PlotTop = 186;
constexpr int PlotBottom = 295;
constexpr std::size_t Block = 40960;

struct Mark {
    std::int32_t Start, End;
    bool IsDash;
};

// One block's drawing steps with what the decoder would hand them.
struct Tick {
    std::vector<std::int16_t> Samples = std::vector<std::int16_t>(Block, 0);
    std::int16_t RangeHigh = 109;  // with RangeLow 0: one row per sample unit
    std::int16_t RangeLow = 0;
    std::vector<double> Envelope = std::vector<double>(Block, 0.0);
    double CarriedLevel = 0.0;
    std::vector<Mark> Marks;
};

void DrawBlock(ScopeView& view, const Tick& tick) {
    view.DrawTrace(tick.Samples, tick.RangeHigh, tick.RangeLow);
    view.DrawEnvelope(tick.Envelope, tick.CarriedLevel);
    for (const Mark& m : tick.Marks) view.DrawMark(m.Start, m.End, m.IsDash);
}

void DrawTick(ScopeView& view, const Tick& tick, const Decoder& decoder) {
    DrawBlock(view, tick);
    view.DrawOverlay(decoder);
}

std::unique_ptr<Decoder> Readings(float signalToNoise) {
    auto decoder = std::make_unique<Decoder>();
    decoder->Readings.SignalToNoise = signalToNoise;
    return decoder;
}

int CountAll(const Picture& p, COLORREF colour) {
    return p.Count({0, 0, p.Width(), p.Height()}, colour);
}

TEST(ScopeView, SurfaceIsTheClientAreaPlusOne) {
    ScopeWindow w(Width, Height);
    RECT client{};
    GetClientRect(w.Window(), &client);
    ASSERT_EQ(client.right, Width);
    ASSERT_EQ(client.bottom, Height);
    ASSERT_TRUE(w.View().HasSurface());
    EXPECT_EQ(w.View().Size().Width, 245);
    EXPECT_EQ(w.View().Size().Height, 296);
}

TEST(ScopeView, BandsPlotFrameAndLampFillTheirRowsAndNothingElse) {
    ScopeWindow w(Width, Height);
    w.Fill(Untouched);
    const auto decoder = Readings(4.0f);   // red status text
    DrawTick(w.View(), Tick{}, *decoder);  // a silent block: every trace on the bottom edge
    const Picture p = w.Snapshot();

    EXPECT_EQ(p.Count({0, 0, 245, 149}, Untouched), 245 * 149) << "upper half";
    EXPECT_EQ(p.Count({0, 149, 244, 169}, Blue), 244 * 20) << "ticker band";
    EXPECT_EQ(p.Count({0, 169, 245, 170}, Untouched), 245) << "row between the bands";
    const RECT status{0, 170, 244, 185};
    EXPECT_EQ(p.CountBlends(status, White, Red), 244 * 15) << "status band";
    EXPECT_EQ(p.Count({240, 170, 241, 185}, White), 15) << "status band past the text";
    EXPECT_GT(p.Count(status, Red), 0) << "status text";
    EXPECT_EQ(p.Count({244, 0, 245, 296}, Untouched), 296) << "column past the client area";

    EXPECT_EQ(p.Count({0, 186, 1, 296}, Orange), 110) << "frame, left";
    EXPECT_EQ(p.Count({243, 186, 244, 296}, Orange), 110) << "frame, right";
    EXPECT_EQ(p.Count({0, 186, 244, 187}, Orange), 244) << "frame, top";
    EXPECT_EQ(p.Count({0, 295, 244, 296}, Orange), 244) << "frame, bottom";
    EXPECT_EQ(p.Count({1, 197, 243, 295}, Black), 242 * 98) << "plot below the lamp";
    EXPECT_EQ(p.Count({1, 187, 234, 197}, Black), 233 * 10) << "plot beside the lamp";

    EXPECT_EQ(p.At(238, 192), Green) << "lamp centre";
    EXPECT_EQ(p.Count({234, 188, 242, 196}, Red), 0) << "lamp";
}

// Client 244 x 333: PlotTop 205, PlotBottom 333, 128 rows. Samples of 64 give a
// SquarePeak of 4096, so a Threshold of 1600 is 50 rows up: row 283.
TEST(ScopeView, ThresholdLineIsDashedYellowAtItsEnvelopePlace) {
    ScopeWindow w(Width, 333);
    Tick tick;
    tick.Samples.assign(Block, 64);
    tick.RangeHigh = 128;
    auto decoder = Readings(20.0f);
    decoder->Readings.Threshold = 1600.0;
    DrawTick(w.View(), tick, *decoder);
    const Picture p = w.Snapshot();

    const RECT line{1, 283, 243, 284};
    const int yellow = p.Count(line, Yellow);
    EXPECT_GT(yellow, 60) << "dashes";
    EXPECT_GT(p.Count(line, Black), 30) << "gaps show the plot beneath";
    EXPECT_EQ(yellow + p.Count(line, Black), 242);
    EXPECT_EQ(p.Count({1, 205, 243, 283}, Yellow), 0);
    EXPECT_EQ(p.Count({1, 284, 243, 333}, Yellow), 0);
    EXPECT_EQ(p.At(100, 333 - 64), Green) << "the trace of the 64s";
}

// Trace rows are PlotBottom minus the sample (RangeLow 0, RangeHigh 109), except
// point 0 below the range and points 150-159 above it.
TEST(ScopeView, TraceDrawsOnePointPerColumnWithinThePlot) {
    ScopeWindow w(Width, Height);
    Tick tick;
    for (std::size_t i = 0; i < Block; ++i)
        tick.Samples[i] = static_cast<std::int16_t>(i / 167 % 100);
    tick.Samples[0] = -30000;
    for (std::size_t i = 150 * 167; i < 160 * 167; ++i) tick.Samples[i] = 30000;
    // SquarePeak 30000^2: an envelope of 9e8 x 50 / 109 lies 50 rows up, at row 245.
    tick.Envelope.assign(Block, 9e8 * 50.5 / 109);
    tick.CarriedLevel = tick.Envelope[0];
    DrawBlock(w.View(), tick);
    const Picture p = w.Snapshot();

    const auto row = [](int k) {
        if (k == 0) return PlotBottom;
        if (k >= 150 && k < 160) return PlotTop;
        return PlotBottom - k % 100;
    };
    for (int k = 0; k < 244; ++k) {
        if (row(k) == 245) continue;  // under the envelope
        EXPECT_EQ(p.At(k, row(k)), Green) << "point " << k;
    }
    EXPECT_EQ(p.Count({244, 0, 245, 296}, Green), 0) << "point 244, the last, is not drawn";
    EXPECT_EQ(p.Count({0, 245, 244, 246}, Red), 244) << "envelope";
    EXPECT_EQ(p.Count({0, 0, 245, 186}, Green), 0) << "above the plot";
}

// A 100-column plot (client 99 wide) steps 410 samples: 99 trace points, so the
// envelope's 100th point is not drawn. SquarePeak 10000 puts 5000 on row 241.
TEST(ScopeView, EnvelopeDrawsNoMorePointsThanTheTrace) {
    ScopeWindow w(99, Height);
    Tick tick;
    tick.Samples.assign(Block, 100);
    tick.Envelope.assign(Block, 5000.0);
    tick.CarriedLevel = 5000.0;
    DrawBlock(w.View(), tick);
    const Picture p = w.Snapshot();
    EXPECT_EQ(p.Count({0, 241, 100, 242}, Red), 98) << "points 0 to 98, the last pixel not drawn";
    EXPECT_EQ(p.Count({0, 195, 100, 196}, Green), 98) << "the trace of the 100s";
}

// A glyph drawn alone, white on black, the way a mark's glyph is drawn.
Picture Glyph(const wchar_t* text, SIZE& cell) {
    ScopeWindow scratch(16, 16);
    HDC surface = scratch.View().SurfaceContext();
    GetTextExtentPoint32W(surface, text, 1, &cell);
    const RECT all{0, 0, 17, 17};
    FillRect(surface, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    SetTextColor(surface, White);
    ExtTextOutW(surface, 0, 0, 0, nullptr, text, 1, nullptr);
    return scratch.Snapshot();
}

// The glyph's cell in the picture matches the glyph drawn alone, pixel for
// pixel, except on the bar's row, where it lies over yellow instead of black.
void ExpectGlyphAt(const Picture& p, const wchar_t* text, int left, int top, int barRow) {
    SIZE cell{};
    const Picture glyph = Glyph(text, cell);
    int lit = 0;
    for (int y = 0; y < cell.cy; ++y) {
        if (top + y == barRow) continue;
        for (int x = 0; x < cell.cx; ++x) {
            lit += glyph.At(x, y) != Black;
            EXPECT_EQ(p.At(left + x, top + y), glyph.At(x, y))
                << "glyph " << static_cast<char>(text[0]) << " at +" << x << ", +" << y;
        }
    }
    EXPECT_GT(lit, 0);
}

// Column scale 245/40960: samples 8192-16384 are columns 49-98, 24576-32768 147-196.
TEST(ScopeView, MarksDrawABarAtPlotTopPlus10AndTheirGlyph) {
    ScopeWindow w(Width, Height);
    Tick tick;
    tick.Marks = {{8192, 16384, false}, {24576, 32768, true}, {-1000, 2000, true}};
    auto decoder = Readings(20.0f);
    decoder->Text.TickerLine.Append(u"CQ");
    DrawTick(w.View(), tick, *decoder);  // the large type's font must not stay selected
    DrawBlock(w.View(), tick);
    const Picture p = w.Snapshot();
    EXPECT_EQ(p.Count({60, PlotTop, 140, PlotTop + 1}, Black), 80) << "the old frame is gone";

    const int barRow = PlotTop + 10;
    struct Bar {
        int Left, Right;  // the right end's pixel is not drawn
    } const bars[] = {{49, 98}, {147, 196}, {0, 11}};
    for (const Bar& b : bars) {
        // Under a glyph the bar mixes with white: still full red and green.
        for (int x = b.Left; x < b.Right; ++x) {
            EXPECT_TRUE(IsBlend(p.At(x, barRow), Yellow, White)) << "bar column " << x;
        }
        EXPECT_EQ(p.Count({b.Left + 8, barRow, b.Right, barRow + 1}, Yellow), b.Right - b.Left - 8);
        EXPECT_EQ(p.At(b.Right, barRow), Black);
    }
    EXPECT_EQ(p.At(48, barRow), Black);
    ExpectGlyphAt(p, L"*", 49, PlotTop, barRow);
    ExpectGlyphAt(p, L"-", 147, PlotTop, barRow);
    ExpectGlyphAt(p, L"-", 0, PlotTop, barRow);  // begun in the previous block: at the left edge
}

TEST(ScopeView, StatusTextIsRedBelowTheGateAndBlackFrom10) {
    const struct {
        float SignalToNoise;
        COLORREF Text, Not;
    } cases[] = {{9.99f, Red, Black}, {10.0f, Black, Red}, {10.01f, Black, Red}};
    ScopeWindow w(Width, Height);
    for (const auto& c : cases) {
        DrawTick(w.View(), Tick{}, *Readings(c.SignalToNoise));
        const Picture p = w.Snapshot();
        const RECT status{0, 170, 244, 185};
        EXPECT_GT(p.Count(status, c.Text), 20) << "S/N " << c.SignalToNoise;
        EXPECT_EQ(p.Count(status, c.Not), 0) << "S/N " << c.SignalToNoise;
    }
}

// While the input device is gone the status band says so in red, at once
// and through every picture drawn meanwhile; released, it shows the passing
// text in black at once and the figures again from the next picture.
TEST(ScopeView, AHeldStatusNoticeOutlastsEachPictureUntilReleased) {
    ScopeWindow w(Width, Height);
    const RECT status{0, 170, 244, 185};
    const auto decoder = Readings(20.0f);  // figures in black
    DrawTick(w.View(), Tick{}, *decoder);
    const int figuresInk = w.Snapshot().Count(status, Black);
    ASSERT_GT(figuresInk, 20);

    w.View().HoldStatusNotice(u"No sound input: waiting");
    const int noticeInk = w.Snapshot().Count(status, Red);
    EXPECT_GT(noticeInk, 20);
    EXPECT_EQ(w.Snapshot().Count(status, Black), 0);
    DrawTick(w.View(), Tick{}, *decoder);
    EXPECT_EQ(w.Snapshot().Count(status, Red), noticeInk) << "the notice, not the figures";
    EXPECT_EQ(w.Snapshot().Count(status, Black), 0);

    w.View().ReleaseStatusNotice(u"Sound input is back");
    EXPECT_GT(w.Snapshot().Count(status, Black), 20);
    EXPECT_NE(w.Snapshot().Count(status, Black), figuresInk);
    EXPECT_EQ(w.Snapshot().Count(status, Red), 0);
    DrawTick(w.View(), Tick{}, *decoder);
    EXPECT_EQ(w.Snapshot().Count(status, Black), figuresInk);
}

TEST(ScopeView, TickerLineIsYellowAndCutAtTheBandsEdges) {
    ScopeWindow w(Width, Height);
    w.Fill(Untouched);
    auto decoder = Readings(20.0f);
    decoder->Text.TickerLine.Append(u"WWWWWWWWWWWWWWWWWWWWWWWWWWW");
    DrawTick(w.View(), Tick{}, *decoder);
    const Picture p = w.Snapshot();

    const RECT band{0, 149, 244, 169};
    EXPECT_GT(p.Count(band, Yellow), 200);
    EXPECT_EQ(p.CountBlends(band, Blue, Yellow), 244 * 20) << "text over blue";
    EXPECT_EQ(p.Count({0, 169, 245, 170}, Untouched), 245) << "cut at the band's bottom";
    EXPECT_EQ(p.Count({244, 149, 245, 169}, Untouched), 20) << "cut at the band's right";
}

// The layout follows the client rectangle at every tick: a window narrowed to no
// width after creation has a one-column plot, with no room for either trace.
TEST(ScopeView, OneColumnPlotDrawsNoTraceButItsFrame) {
    ScopeWindow w(Width, Height);
    w.Resize(0, Height);
    w.Fill(Untouched);
    Tick tick;
    tick.Samples.assign(Block, 50);
    tick.Envelope.assign(Block, 1000.0);
    DrawTick(w.View(), tick, *Readings(20.0f));
    const Picture p = w.Snapshot();

    EXPECT_EQ(w.View().Layout().PlotWidth, 1);
    EXPECT_EQ(CountAll(p, Green), 0);
    EXPECT_EQ(CountAll(p, Red), 0);
    EXPECT_EQ(p.Count({0, 186, 1, 296}, Orange), 110) << "frame";
    EXPECT_EQ(p.Count({1, 186, 245, 296}, Untouched), 244 * 110) << "plot to the right";
}

// Client 240 x 268 with the handheld's sizes: HalfHeight 134, PlotTop 172,
// PlotBottom 242; the surface's bottom 26 rows lie under the menu bar.
TEST(ScopeView, HandheldLeavesTheMenuBarRowsUntouched) {
    ScopeWindow w(240, 268, HandheldScopeSizes);
    w.Fill(Untouched);
    Tick tick;
    for (std::size_t i = 0; i < Block; ++i) tick.Samples[i] = i % 2 ? 30000 : -30000;
    tick.Envelope.assign(Block, 1e12);
    tick.Marks = {{8192, 16384, true}};
    auto decoder = Readings(20.0f);
    decoder->Readings.OverloadFlag = true;
    decoder->Text.TickerLine.Append(u"CQ CQ DE");
    DrawTick(w.View(), tick, *decoder);
    const Picture p = w.Snapshot();

    EXPECT_EQ(p.Height(), 269);
    EXPECT_EQ(p.Count({0, 243, 241, 269}, Untouched), 241 * 26);
    EXPECT_EQ(p.Count({0, 242, 240, 243}, Orange), 240) << "frame on PlotBottom";
    EXPECT_EQ(p.CountBlends({0, 135, 240, 155}, Blue, Yellow), 240 * 20) << "ticker band";
    EXPECT_EQ(p.At(240 - 6, 172 + 6), Red) << "overload lamp";
}

TEST(ScopeView, PaintsNothingWithoutASurface) {
    ScopeWindow target(8, 8);
    target.Fill(Untouched);
    const ScopeView none;
    none.PaintScope(target.View().SurfaceContext());
    none.PresentScope();
    EXPECT_EQ(CountAll(target.Snapshot(), Untouched), 9 * 9);
}

TEST(ScopeView, PresentScopePaintsBeforeItReturns) {
    ScopeWindow w(Width, Height);
    w.Show();
    UpdateWindow(w.Window());
    const int before = w.Paints();
    w.View().PresentScope();
    EXPECT_EQ(w.Paints(), before + 1);
}

}  // namespace
}  // namespace keylark::test
