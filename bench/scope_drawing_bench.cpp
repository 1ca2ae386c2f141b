// Times the drawing of one processed block: DrawTrace, DrawEnvelope, a block's
// worth of DrawMark calls and DrawOverlay, on the desktop program's surface.
// The block is a keyed 700 Hz tone with noise, run through the decoder once so
// that the envelope, readings and text are real. Prints the mean and the best
// time per block in microseconds, then the same with PresentScope's paint copy.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <string_view>
#include <vector>

#include "core/decoder.h"
#include "core/decoder_outlet.h"
#include "core/processing_cycle.h"
#include "display/scope_view.h"

namespace {

constexpr int Rounds = 2000;

// The marks of one block of "CQ" at 1000-sample dots, as DrawMark sees them.
struct Mark {
    std::int32_t Start, End;
    bool IsDash;
};

std::vector<Mark> KeyedMarks(std::int32_t blockLength) {
    const std::string_view pattern = "-.-. --.- ";  // a blank is a character gap
    std::vector<Mark> marks;
    std::size_t c = 0;
    for (std::int32_t at = 2000; at < blockLength - 4000; c = (c + 1) % pattern.size()) {
        if (pattern[c] == ' ') {
            at += 2000;
            continue;
        }
        const bool isDash = pattern[c] == '-';
        const std::int32_t length = isDash ? 3000 : 1000;
        marks.push_back({at, at + length, isDash});
        at += length + 1000;
    }
    return marks;
}

std::vector<std::int16_t> KeyedBlock(std::int32_t blockLength, const std::vector<Mark>& marks) {
    std::vector<std::int16_t> block(blockLength);
    std::uint32_t noise = 1;
    for (std::int32_t i = 0; i < blockLength; ++i) {
        noise = noise * 1664525u + 1013904223u;
        block[i] = static_cast<std::int16_t>(static_cast<std::int32_t>(noise >> 23) - 256);
    }
    for (const Mark& m : marks) {
        for (std::int32_t i = m.Start; i < m.End; ++i) {
            block[i] = static_cast<std::int16_t>(
                block[i] + 12000 * std::sin(2 * std::numbers::pi * 700 * i / 8000));
        }
    }
    return block;
}

struct Timing {
    double MeanUs;
    double BestUs;
};

template <typename Step>
Timing Time(Step step) {
    using Clock = std::chrono::steady_clock;
    double totalUs = 0.0;
    double bestUs = 1e9;
    for (int round = 0; round < Rounds; ++round) {
        const Clock::time_point start = Clock::now();
        step();
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        totalUs += us;
        bestUs = std::min(bestUs, us);
    }
    return {totalUs / Rounds, bestUs};
}

// The scope paints on WM_PAINT, as the main window does.
keylark::ScopeView* PaintedView = nullptr;

LRESULT CALLBACK BenchProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_PAINT || PaintedView == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    PAINTSTRUCT paint;
    PaintedView->PaintScope(BeginPaint(window, &paint));
    EndPaint(window, &paint);
    return 0;
}

HWND CreateBenchWindow() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = BenchProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = L"KeylarkScopeBench";
    RegisterClassW(&windowClass);
    return CreateWindowExW(0, windowClass.lpszClassName, L"", WS_POPUP, 0, 0, 244, 295, nullptr,
                           nullptr, windowClass.hInstance, nullptr);
}

}  // namespace

int main() {
    keylark::Decoder decoder;
    const auto n = static_cast<std::int32_t>(decoder.Settings.BlockLength);
    const std::vector<Mark> marks = KeyedMarks(n);
    std::vector<std::int16_t> samples = KeyedBlock(n, marks);
    std::vector<double> envelope(n);
    decoder.Buffers.AnalysisBuffer = samples.data();
    decoder.Buffers.EnvelopeArray = envelope.data();
    decoder.State.RangeHigh = 32767;
    decoder.State.RangeLow = -32768;
    const double carriedLevel = decoder.State.EnvelopeLevel;
    keylark::DecoderOutlet quiet;
    keylark::ProcessBlock(decoder, quiet);
    decoder.Text.TickerLine.Append(u"CQ CQ DE KEYLARK");

    HWND window = CreateBenchWindow();
    keylark::ScopeView view = keylark::CreateScopeView(window, keylark::DesktopScopeSizes);
    if (!view.HasSurface()) {
        std::fprintf(stderr, "bench_scope_drawing: no drawing surface\n");
        return 1;
    }
    PaintedView = &view;

    const auto drawBlock = [&] {
        view.DrawTrace(samples, decoder.State.RangeHigh, decoder.State.RangeLow);
        view.DrawEnvelope(envelope, carriedLevel);
        for (const Mark& m : marks) view.DrawMark(m.Start, m.End, m.IsDash);
        view.DrawOverlay(decoder);
    };
    const Timing drawing = Time(drawBlock);
    std::printf("scope drawing per block (%zu marks, %d rounds): mean %.1f us, best %.1f us\n",
                marks.size(), Rounds, drawing.MeanUs, drawing.BestUs);

    // The paint copy as well, into a shown window (the null driver's screen).
    ShowWindow(window, SW_SHOWNOACTIVATE);
    UpdateWindow(window);
    const Timing presented = Time([&] {
        drawBlock();
        view.PresentScope();
    });
    std::printf("with PresentScope: mean %.1f us, best %.1f us\n", presented.MeanUs,
                presented.BestUs);
    DestroyWindow(window);
    return 0;
}
