// Times the drawing of one processed block: DrawTrace, DrawEnvelope, a block's
// worth of DrawMark calls and DrawOverlay, on the desktop program's surface.
// The block is a keyed 700 Hz tone with noise, run through the decoder once so
// that the envelope, readings and text are real. Prints the mean and the best
// time per block in microseconds.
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

HWND CreateBenchWindow() {
    return CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 244, 295, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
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

    using Clock = std::chrono::steady_clock;
    double totalUs = 0.0;
    double bestUs = 1e9;
    for (int round = 0; round < Rounds; ++round) {
        const Clock::time_point start = Clock::now();
        view.DrawTrace(samples, decoder.State.RangeHigh, decoder.State.RangeLow);
        view.DrawEnvelope(envelope, carriedLevel);
        for (const Mark& m : marks) view.DrawMark(m.Start, m.End, m.IsDash);
        view.DrawOverlay(decoder);
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        totalUs += us;
        bestUs = std::min(bestUs, us);
    }
    std::printf("scope drawing per block (%zu marks, %d rounds): mean %.1f us, best %.1f us\n",
                marks.size(), Rounds, totalUs / Rounds, bestUs);
    DestroyWindow(window);
    return 0;
}
