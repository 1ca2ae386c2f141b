// The scope fed by the decoder itself: a keyed tone through the processing
// cycle, each drawing step forwarded to the view as the shell's outlet does.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <numbers>
#include <span>
#include <string_view>
#include <vector>

#include "core/decoder.h"
#include "core/decoder_outlet.h"
#include "core/morse_table.h"
#include "core/processing_cycle.h"
#include "display/scope_view.h"
#include "scope_fixture.h"

namespace keylark::test {
namespace {

// Passes each call unchanged to the view, so a snapshot shows the decoder's own drawing steps, and
// counts the marks on the way. It only borrows the view, which must outlive it.
class ScopeOutlet final : public DecoderOutlet {
  public:
    explicit ScopeOutlet(ScopeView& view) : view_(view) {}

    void DrawTrace(std::span<const std::int16_t> samples, std::int16_t rangeHigh,
                   std::int16_t rangeLow) override {
        view_.DrawTrace(samples, rangeHigh, rangeLow);
    }
    void DrawEnvelope(std::span<const double> envelope, double carriedLevel) override {
        view_.DrawEnvelope(envelope, carriedLevel);
    }
    void DrawMark(std::int32_t startIndex, std::int32_t endIndex, bool isDash) override {
        view_.DrawMark(startIndex, endIndex, isDash);
        ++Marks;
    }
    void DrawOverlay(const Decoder& decoder) override { view_.DrawOverlay(decoder); }
    void PresentScope() override { view_.PresentScope(); }

    int Marks = 0;

  private:
    ScopeView& view_;
};

// A 700 Hz tone of amplitude 12000 keyed with the text at 640-sample dots
// (15 WPM), over a little noise, repeated to the length asked for.
std::vector<std::int16_t> KeyedSignal(std::u16string_view text, std::size_t length) {
    constexpr std::int32_t Dot = 640;
    // Holds one bool per sample for a single pass of the text; the loop below reads it modulo its
    // length, so the text repeats. The leading silence also keeps it from being empty. An E gives
    // 1 dot down, 1 up and 2 more up: 4 dots, or 2560 samples.
    std::vector<bool> key;
    const auto keep = [&](bool down, std::int32_t dots) {
        key.insert(key.end(), dots * Dot, down);
    };
    keep(false, 7);
    for (const char16_t c : text) {
        if (c == u' ') {
            keep(false, 4);  // a word gap: 7 dots with the character gap before it
            continue;
        }
        for (const MorseRow& row : MorseTable) {
            if (row.Text != std::u16string_view(&c, 1)) continue;
            for (const char16_t element : row.Pattern) {
                keep(true, element == u'-' ? 3 : 1);
                keep(false, 1);
            }
        }
        // The last element already ended with 1 dot of silence, so 2 more make the 3-dot character
        // gap.
        keep(false, 2);
    }
    std::vector<std::int16_t> signal(length);
    std::uint32_t noise = 1;
    for (std::size_t i = 0; i < length; ++i) {
        noise = noise * 1664525u + 1013904223u;
        // The top 9 bits give 0 to 511, so the hiss runs from -256 to 255, and its sum with the
        // tone stays within 12256, inside 16 bits.
        const double hiss = static_cast<double>(noise >> 23) - 256.0;
        const double tone = key[i % key.size()]
                                ? 12000.0 * std::sin(2 * std::numbers::pi * 700.0 * i / 8000.0)
                                : 0.0;
        signal[i] = static_cast<std::int16_t>(tone + hiss);
    }
    return signal;
}

// The decoder as capture leaves it after a start, drawing into a desktop-sized view.
struct DecodingRun {
    DecodingRun() {
        // The decoder gets bare pointers into the two vectors, so neither may be resized during
        // the run. The size is in bytes, 2 per sample.
        decoder->Buffers.AnalysisBuffer = samples.data();
        decoder->Buffers.EnvelopeArray = envelope.data();
        decoder->Buffers.AnalysisBufferBytes = static_cast<std::uint32_t>(samples.size() * 2);
        decoder->State.Capturing = true;
        decoder->State.RangeHigh = 32767;
        decoder->State.RangeLow = -32768;
        window.Show();
    }

    // One block arrives and the next tick processes it.
    Picture Process(std::span<const std::int16_t> block) {
        // Overwrites the samples in place, which keeps the decoder's pointer valid. The block must
        // be no longer than the buffer, since std::copy does not check.
        std::copy(block.begin(), block.end(), samples.begin());
        ++decoder->State.BlockCount;
        ProcessingCycle(*decoder, outlet);
        return window.Snapshot();
    }

    // Declaration order matters: the two vectors take their length from the decoder's settings,
    // and the outlet binds to the window's view.
    std::unique_ptr<Decoder> decoder = std::make_unique<Decoder>();
    std::vector<std::int16_t> samples = std::vector<std::int16_t>(decoder->Settings.BlockLength);
    std::vector<double> envelope = std::vector<double>(decoder->Settings.BlockLength);
    ScopeWindow window{244, 295};
    ScopeOutlet outlet{window.View()};
};

constexpr std::size_t Block = 40960;
constexpr COLORREF LampGreen = RGB(0, 255, 0);
constexpr COLORREF LampRed = RGB(255, 0, 0);
constexpr int LampX = 244 - 6;
constexpr int LampY = 186 + 6;

TEST(DecodedBlock, OverloadLampIsRedForTheOverloadedBlockOnly) {
    DecodingRun run;
    std::vector<std::int16_t> signal = KeyedSignal(u"CQ CQ DE KEYLARK ", 3 * Block);
    // Falls at index 20000 of the second block. The rest of the signal stays within 12256, so red
    // must come from this sample, and green afterwards shows that the overload is not carried into
    // the third block.
    signal[Block + 20000] = 32700;
    const std::span<const std::int16_t> all(signal);
    EXPECT_EQ(run.Process(all.subspan(0, Block)).At(LampX, LampY), LampGreen);
    EXPECT_EQ(run.Process(all.subspan(Block, Block)).At(LampX, LampY), LampRed);
    EXPECT_EQ(run.Process(all.subspan(2 * Block, Block)).At(LampX, LampY), LampGreen);
}

// Leaves decoded_block.bmp in the test's build folder, to look at.
TEST(DecodedBlock, PictureShowsTheDecodedBlock) {
    DecodingRun run;
    const std::vector<std::int16_t> signal = KeyedSignal(u"CQ CQ DE KEYLARK ", 3 * Block);
    const std::span<const std::int16_t> all(signal);
    run.Process(all.subspan(0, Block));
    run.Process(all.subspan(Block, Block));
    // Drops the marks of the first two blocks, so the count below covers the third alone, 64 dots
    // long (40960 / 640).
    run.outlet.Marks = 0;
    const Picture p = run.Process(all.subspan(2 * Block, Block));

    EXPECT_GT(run.outlet.Marks, 10);
    EXPECT_FALSE(run.decoder->Text.TickerLine.Empty());
    EXPECT_GT(p.Count({0, 196, 244, 197}, RGB(255, 255, 0)), 50) << "mark bars";
    // The lamp lies in this area too, but it fits within 9 by 10 pixels, so a green lamp alone
    // cannot reach 200.
    EXPECT_GT(p.Count({0, 186, 244, 295}, RGB(0, 255, 0)), 200) << "sample trace";
    EXPECT_GT(p.Count({0, 186, 244, 295}, RGB(255, 0, 0)), 100) << "envelope";
    ASSERT_TRUE(p.WriteBmp("decoded_block.bmp"));
}

}  // namespace
}  // namespace keylark::test
