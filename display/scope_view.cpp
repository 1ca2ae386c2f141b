/*
 * Draws the scope on an off-screen surface, which PaintScope copies to the window. DrawTrace
 * begins a picture: it works out the layout, scales and point count that DrawEnvelope, DrawMark
 * and DrawOverlay then read, so it must come first. DrawAdaptiveScope draws a whole picture in one
 * call. These leave showing the result to PresentScope, while the two status notice methods
 * present at once. Without a surface the drawing calls return early.
 */
#include "display/scope_view.h"

#include <algorithm>
#include <string_view>

#include "core/decoder.h"
#include "display/status_band.h"

namespace keylark {

namespace {

constexpr COLORREF Green = RGB(0, 255, 0);
constexpr COLORREF Red = RGB(255, 0, 0);
constexpr COLORREF Blue = RGB(0, 0, 200);
constexpr COLORREF Orange = RGB(255, 100, 0);
constexpr COLORREF Yellow = RGB(255, 255, 0);
constexpr COLORREF White = RGB(255, 255, 255);
constexpr COLORREF Black = RGB(0, 0, 0);

// The status text's cell sits this far above the status band's bottom edge.
constexpr int StatusTextRise = 15;

// The decoder's text is char16_t, the platform's wchar_t: the same 16-bit
// units on Windows, so the text is reinterpreted, never converted.
static_assert(sizeof(wchar_t) == sizeof(char16_t));
// The view's text need not end in a null, so callers pass its length along with this pointer.
const wchar_t* Wide(std::u16string_view text) {
    return reinterpret_cast<const wchar_t*>(text.data());
}

Font CreateTickerFont(const ScopeSizes& sizes) {
    LOGFONTW description{};
    GetObjectW(GetStockObject(SYSTEM_FONT), sizeof description, &description);
    description.lfHeight = sizes.TickerFontHeight;
    description.lfWidth = sizes.TickerFontWidth;
    description.lfWeight = sizes.TickerFontWeight;
    return Font{CreateFontIndirectW(&description)};
}

// The dashed pen has width 0, drawn as one pixel, because CreatePen makes a wider PS_DASH pen
// solid.
DrawingObjects CreateDrawingObjects(const ScopeSizes& sizes) {
    return {
        .GreenBrush = Brush{CreateSolidBrush(Green)},
        .RedBrush = Brush{CreateSolidBrush(Red)},
        .BlueBrush = Brush{CreateSolidBrush(Blue)},
        .GreenPen = Pen{CreatePen(PS_SOLID, 1, Green)},
        .RedPen = Pen{CreatePen(PS_SOLID, 1, Red)},
        .OrangePen = Pen{CreatePen(PS_SOLID, 1, Orange)},
        .YellowPen = Pen{CreatePen(PS_SOLID, 1, Yellow)},
        .DashedYellowPen = Pen{CreatePen(PS_DASH, 0, Yellow)},
        .TickerFont = CreateTickerFont(sizes),
    };
}

void DrawPolyline(HDC dc, const Pen& pen, const POINT* points, std::size_t count) {
    const Selection selected(dc, pen.Get());
    Polyline(dc, points, static_cast<int>(count));
}

void WriteText(HDC dc, int x, int y, std::u16string_view text) {
    ExtTextOutW(dc, x, y, 0, nullptr, Wide(text), static_cast<UINT>(text.size()), nullptr);
}

}  // namespace

ScopeView CreateScopeView(HWND window, const ScopeSizes& sizes) {
    ScopeView view;
    view.window_ = window;
    view.sizes_ = sizes;
    view.objects_ = CreateDrawingObjects(sizes);
    RECT client{};
    GetClientRect(window, &client);
    view.size_ = MeasureSurface(client);
    // Gives the bands their places before the first DrawTrace, since a status notice can be drawn
    // earlier.
    view.layout_ = ComputeScopeLayout(client, view.size_.HalfHeight, sizes.MenuBarAllowance);
    // The surface is made compatible with the window, not with a new memory context, whose initial
    // bitmap would make it monochrome.
    const WindowContext windowContext(window);
    view.surface_ = MemorySurface(windowContext.Get(), view.size_.Width, view.size_.Height);
    // Glyphs and the threshold line's gaps leave what lies beneath them.
    SetBkMode(view.surface_.Get(), TRANSPARENT);
    return view;
}

void ScopeView::PaintScope(HDC paintContext) const {
    if (!surface_) return;
    BitBlt(paintContext, 0, 0, size_.Width, size_.Height, surface_.Get(), 0, 0, SRCCOPY);
}

void ScopeView::DrawTrace(std::span<const std::int16_t> samples, std::int16_t rangeHigh,
                          std::int16_t rangeLow) {
    if (!surface_) return;
    RECT client{};
    GetClientRect(window_, &client);
    // The bands and plot follow the current client rectangle, but the half height stays as
    // measured for the surface at creation.
    layout_ = ComputeScopeLayout(client, size_.HalfHeight, sizes_.MenuBarAllowance);
    trace_ = BuildSampleTrace(layout_, samples, rangeHigh, rangeLow, points_);
    scales_ = ComputeTraceScales(layout_, trace_.SquarePeak, samples.size());

    HDC dc = surface_.Get();
    // Clearing the plot removes the last picture's traces, marks and threshold, so this must
    // precede the other drawing in it.
    FillRect(dc, &layout_.PlotArea, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    DrawPolyline(dc, objects_.GreenPen, points_.data(), trace_.PointCount);
}

void ScopeView::DrawEnvelope(std::span<const double> envelope, double carriedLevel) {
    if (!surface_) return;
    const std::size_t made = BuildEnvelopeTrace(layout_, scales_, envelope, carriedLevel, points_);
    // The envelope is cut to the sample trace's point count. With 4096 samples and as many
    // envelope values on 241 columns, the sample step is 17 and PointCount 240, while 241 envelope
    // points are made and 240 drawn.
    const std::size_t drawn = std::min(made, static_cast<std::size_t>(trace_.PointCount));
    DrawPolyline(surface_.Get(), objects_.RedPen, points_.data(), drawn);
}

void ScopeView::DrawMark(std::int32_t startIndex, std::int32_t endIndex, bool isDash) {
    if (!surface_) return;
    const MarkBar bar = PlaceMark(layout_, scales_, startIndex, endIndex);
    const POINT ends[] = {{bar.Left, bar.Row}, {bar.Right, bar.Row}};
    HDC dc = surface_.Get();
    DrawPolyline(dc, objects_.YellowPen, ends, std::size(ends));
    // The text colour stays set on the surface, so each method that writes text sets its own
    // first.
    SetTextColor(dc, White);
    WriteText(dc, bar.Left, layout_.PlotArea.top, isDash ? u"-" : u"*");
}

void ScopeView::DrawOverlay(const Decoder& decoder) {
    if (!surface_) return;
    DrawThresholdLine(EnvelopeRow(layout_, scales_, decoder.Readings.Threshold));
    DrawFrameAndLamp(decoder.Readings.OverloadFlag);
    const StatusBandText status = ComposeStatusBand(decoder);
    DrawStatusBand(status.Text, status.Colour);
    DrawTickerBand(decoder.Text.TickerLine.View());
}

void ScopeView::DrawAdaptiveScope(const AdaptivePicture& picture) {
    DrawTrace(picture.Samples, picture.RangeHigh, picture.RangeLow);
    if (!surface_) return;
    // Here the scale comes from FullScale, not the block's peak: 200 rows and a FullScale of 50
    // give 4 pixels per unit, so a threshold of 20 lies 80 rows above the bottom. If FullScale is
    // 0, PlotRow still holds the rows within the plot.
    const double pixelsPerUnit =
        static_cast<double>(layout_.PlotArea.bottom - layout_.PlotArea.top) / picture.FullScale;
    const std::size_t made = BuildTickTrace(layout_, scales_, picture.Envelope,
                                            picture.SamplesPerTick, pixelsPerUnit, points_);
    DrawPolyline(surface_.Get(), objects_.RedPen, points_.data(), made);
    for (const AdaptiveMark& mark : picture.Marks) {
        DrawMark(mark.StartIndex, mark.EndIndex, mark.IsDash);
    }
    DrawThresholdLine(PlotRow(layout_, picture.Threshold * pixelsPerUnit));
    DrawFrameAndLamp(picture.Overload);
    DrawStatusBand(picture.Status, picture.Squelched ? Red : Black);
    DrawTickerBand(picture.Ticker);
}

void ScopeView::DrawThresholdLine(std::int32_t row) {
    const ScopeLayout& l = layout_;
    const POINT threshold[] = {{l.PlotArea.left, row}, {l.PlotArea.right, row}};
    DrawPolyline(surface_.Get(), objects_.DashedYellowPen, threshold, std::size(threshold));
}

// Comes after the traces so that the frame and lamp lie on top of them. With the plot's right edge
// at 240, the frame's side is at 239 and the lamp's box spans 230 to 238.
void ScopeView::DrawFrameAndLamp(bool overload) {
    HDC dc = surface_.Get();
    const ScopeLayout& l = layout_;
    DrawPolyline(dc, objects_.OrangePen, l.PlotFrame.data(), l.PlotFrame.size());
    const Selection pen(dc, (overload ? objects_.RedPen : objects_.GreenPen).Get());
    const Selection brush(dc, (overload ? objects_.RedBrush : objects_.GreenBrush).Get());
    // An 8 x 8 circle just inside the frame's top right corner.
    Ellipse(dc, l.PlotArea.right - 10, l.PlotArea.top + 2, l.PlotArea.right - 2,
            l.PlotArea.top + 10);
}

void ScopeView::DrawStatusBand(std::u16string_view text, COLORREF colour) {
    HDC dc = surface_.Get();
    const ScopeLayout& l = layout_;
    FillRect(dc, &l.StatusBand, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // While a notice is held it replaces the passed text and colour, so a picture drawn meanwhile
    // cannot hide it.
    const bool held = !statusNotice_.empty();
    SetTextColor(dc, held ? Red : colour);
    WriteText(dc, l.StatusBand.left + 1, l.StatusBand.bottom - StatusTextRise,
              held ? statusNotice_ : text);
}

void ScopeView::HoldStatusNotice(std::u16string_view notice) {
    statusNotice_ = notice;
    if (!surface_) return;
    DrawStatusBand(notice, Red);
    PresentScope();
}

void ScopeView::ReleaseStatusNotice(std::u16string_view passing) {
    // The notice is dropped first, or DrawStatusBand would draw it again in place of the passing
    // text, which is not stored and lasts until the next picture.
    statusNotice_ = {};
    if (!surface_) return;
    DrawStatusBand(passing, Black);
    PresentScope();
}

void ScopeView::DrawTickerBand(std::u16string_view ticker) {
    HDC dc = surface_.Get();
    FillRect(dc, &layout_.TickerBand, objects_.BlueBrush.Get());
    SetTextColor(dc, Yellow);
    const Selection font(dc, objects_.TickerFont.Get());
    // DrawTextW takes a rectangle it may write to, so it gets a copy and the layout stays as it
    // was.
    RECT band = layout_.TickerBand;
    DrawTextW(dc, Wide(ticker), static_cast<int>(ticker.size()), &band, 0);
}

void ScopeView::PresentScope() const {
    if (window_ == nullptr) return;  // a null window would mean every window
    InvalidateRect(window_, nullptr, TRUE);
    // Has the window repainted before this returns, instead of when its message queue next runs
    // empty.
    UpdateWindow(window_);
}

}  // namespace keylark
