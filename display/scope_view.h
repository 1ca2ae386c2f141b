// The scope: an off-screen picture of the newest block in the lower half of
// the main window, drawn step by step by the decoder's processing of a block
// and copied to the window in one piece. The drawing steps take the same
// arguments as the decoder's outlet, which forwards them here.
#pragma once

#include <windows.h>

#include <cstdint>
#include <span>
#include <string_view>

#include "adaptive_decoding/adaptive_outlet.h"
#include "display/gdi_objects.h"
#include "display/scope_layout.h"
#include "display/scope_trace.h"

namespace keylark {

struct Decoder;

// Made once with the window and kept for its life, reused on every tick.
struct DrawingObjects {
    Brush GreenBrush;
    Brush RedBrush;
    Brush BlueBrush;
    Pen GreenPen;
    Pen RedPen;
    Pen OrangePen;
    Pen YellowPen;
    Pen DashedYellowPen;
    Font TickerFont;
};

class ScopeView {
  public:
    // No surface: paints nothing and draws nothing.
    ScopeView() = default;

    // Copies the picture to the window's origin.
    void PaintScope(HDC paintContext) const;

    // Lays the bands out from the current client rectangle, clears the plot
    // and draws the sample trace.
    void DrawTrace(std::span<const std::int16_t> samples, std::int16_t rangeHigh,
                   std::int16_t rangeLow);
    // carriedLevel: the envelope level as the previous block left it.
    void DrawEnvelope(std::span<const double> envelope, double carriedLevel);
    void DrawMark(std::int32_t startIndex, std::int32_t endIndex, bool isDash);
    // Threshold line, frame, overload lamp, status line and large-type line.
    void DrawOverlay(const Decoder& decoder);
    // The adaptive decoder's picture in the same bands and colours: trace,
    // envelope per tick, threshold line, key-down bars, frame, lamp, its
    // status line and the large-type line.
    void DrawAdaptiveScope(const AdaptivePicture& picture);
    // Shows the picture before returning: the window paints at once.
    void PresentScope() const;

    // From now on the status band says this in red in place of the
    // decoder's figures, at once and in every picture, until released. The
    // text is kept by reference: a constant.
    void HoldStatusNotice(std::u16string_view notice);
    // The figures come back with the next picture; until then the band says
    // passing, in black, at once.
    void ReleaseStatusNotice(std::u16string_view passing);

    bool HasSurface() const { return static_cast<bool>(surface_); }
    SurfaceSize Size() const { return size_; }
    const ScopeLayout& Layout() const { return layout_; }
    // The picture's own context, for a test to mark what drawing must leave alone.
    HDC SurfaceContext() const { return surface_.Get(); }

  private:
    friend ScopeView CreateScopeView(HWND window, const ScopeSizes& sizes);

    void DrawThresholdLine(std::int32_t row);
    void DrawFrameAndLamp(bool overload);
    void DrawStatusBand(std::u16string_view text, COLORREF colour);
    void DrawTickerBand(std::u16string_view ticker);

    // What the status band says in place of the figures; empty: the figures.
    std::u16string_view statusNotice_;

    HWND window_ = nullptr;
    ScopeSizes sizes_{};
    SurfaceSize size_{};
    DrawingObjects objects_;
    MemorySurface surface_;

    // Kept from one drawing step to the next within a tick.
    ScopeLayout layout_{};
    TracePoints points_{};
    SampleTrace trace_{};
    TraceScales scales_{};
};

// Makes the drawing objects and a surface the size of the window's client
// area plus one pixel each way, compatible with the window.
ScopeView CreateScopeView(HWND window, const ScopeSizes& sizes);

}  // namespace keylark
