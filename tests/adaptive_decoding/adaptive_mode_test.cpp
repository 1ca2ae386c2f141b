// The Adaptive Decoding mode over a decoder and an outlet that records: live
// text in the pane, the word, the log and the large-type line; the hand-over
// between the two decoders at a start; the prompt for a full log inside a
// pass; Calibrate.
#include "adaptive_decoding/adaptive_mode.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/decoder.h"
#include "core/text_state.h"
#include "signal/morse_signal.h"

namespace keylark {
namespace {

class RecordingAdaptiveOutlet : public AdaptiveOutlet {
  public:
    std::u16string Pane;
    int Pictures = 0;
    std::u16string LastStatus;
    std::size_t LastEnvelopeTicks = 0;
    std::size_t LastMarks = 0;
    int Presents = 0;
    int Prompts = 0;
    std::function<void()> DuringPrompt;
    int DeferredStarts = 0;

    void DrawAdaptiveScope(const AdaptivePicture& picture) override {
        ++Pictures;
        LastStatus = picture.Status;
        LastEnvelopeTicks = picture.Envelope.size();
        LastMarks = picture.Marks.size();
    }
    void PresentScope() override { ++Presents; }
    void AppendToLogView(std::u16string_view text) override { Pane += text; }
    bool AskSaveFullBuffer() override {
        ++Prompts;
        if (DuringPrompt) DuringPrompt();
        return false;
    }
    void StartDeferredCapture() override { ++DeferredStarts; }
};

// Two seconds of noise after the message: the decoder prints its last
// character up to a second and a half after the character's end.
SignalOptions At(double wpm, double toneHz) {
    SignalOptions options;
    options.WordsPerMinute = wpm;
    options.ToneHz = toneHz;
    options.SnrDb = 10.0;
    options.TrailSeconds = 2.0;
    return options;
}

class AdaptiveModeTest : public ::testing::Test {
  protected:
    AdaptiveModeTest() {
        decoder = std::make_unique<Decoder>();
        mode = std::make_unique<AdaptiveMode>();
        decoder->State.Capturing = true;
    }

    // As capture delivers it: a piece at a time, each on the next tick.
    void Play(const std::vector<std::int16_t>& samples) {
        const std::span<const std::int16_t> all(samples);
        for (std::size_t at = 0; at < all.size(); at += AdaptivePieceLength) {
            TakePiece(*mode, all.subspan(at, std::min<std::size_t>(AdaptivePieceLength,
                                                                   all.size() - at)));
            RunAdaptiveCycle(*mode, *decoder, outlet);
        }
    }

    void Start() {
        startedPieces = HandOverAtStart(*mode, *decoder, outlet);
    }

    std::unique_ptr<Decoder> decoder;
    std::unique_ptr<AdaptiveMode> mode;
    RecordingAdaptiveOutlet outlet;
    std::uint32_t startedPieces = 99;
};

TEST_F(AdaptiveModeTest, ShowsEachCharacterAsItComesAndLogsEachWordAsTheBlockDecoderDoes) {
    mode->On = true;
    Start();
    EXPECT_EQ(startedPieces, AdaptivePieceLength);
    Play(KeyText("CQ CQ DE W1XYZ", At(30, 700)));
    EXPECT_EQ(outlet.Pane, u"CQ CQ DE W1XYZ ");
    EXPECT_EQ(decoder->Text.LogBuffer.View(), u"CQ \r\nCQ \r\nDE \r\nW1XYZ \r\n");
    EXPECT_EQ(decoder->Text.WordCount, 4);
    EXPECT_EQ(decoder->Text.TickerLine.View(), u"CQ CQ DE W1XYZ ");
    EXPECT_TRUE(decoder->Text.WordBuffer.Empty());
    // A picture after every piece, of the newest block's ticks, with the readings.
    EXPECT_GT(outlet.Pictures, 20);
    EXPECT_EQ(outlet.Presents, outlet.Pictures);
    EXPECT_EQ(outlet.LastEnvelopeTicks, DefaultBlockLength / 8);
    EXPECT_GT(outlet.LastMarks, 5u);
    EXPECT_EQ(outlet.LastStatus.substr(outlet.LastStatus.find(u" T")), u" TONE=700Hz WPM=30");
}

TEST_F(AdaptiveModeTest, AWordEndBreaksTheLineOnceItIsLong) {
    mode->On = true;
    mode->PaneColumns = 6;
    Start();
    Play(KeyText("CQ CQ DE W1XYZ K", At(30, 700)));
    EXPECT_EQ(outlet.Pane, u"CQ CQ DE\r\nW1XYZ K\r\n");
}

// Switching on completes the block decoder's pending character and word;
// switching off prints what the adaptive decoder still held and the block
// decoder starts as after Calibrate, on a line of its own.
TEST_F(AdaptiveModeTest, EachDecoderHandsOverWithNothingPending) {
    Start();
    EXPECT_EQ(startedPieces, 0u);
    EXPECT_FALSE(mode->Running);
    decoder->Text.WordBuffer.Append(u"C");
    decoder->Text.ElementPattern.Append(u"--.-");
    mode->On = true;
    Start();
    EXPECT_EQ(outlet.Pane, u"--.-|CQ\r\n");

    SignalOptions cut = At(30, 700);
    cut.TrailSeconds = 0.0;
    Play(KeyText("DE W1XYZ", cut));
    EXPECT_NE(outlet.Pane.substr(9), u"DE W1XYZ ");  // the last word still waits
    decoder->State.DotLength = 321;
    mode->On = false;
    Start();
    EXPECT_EQ(startedPieces, 0u);
    EXPECT_EQ(outlet.Pane, u"--.-|CQ\r\nDE W1XYZ \r\n");
    EXPECT_EQ(decoder->Text.LogBuffer.View(), u"CQ \r\nDE \r\nW1XYZ \r\n");
    EXPECT_EQ(decoder->State.DotLength, 800);
    // The block decoder's ring gets nothing from here on.
    TakePiece(*mode, std::vector<std::int16_t>(AdaptivePieceLength, 100));
    const int pictures = outlet.Pictures;
    RunAdaptiveCycle(*mode, *decoder, outlet);
    EXPECT_EQ(outlet.Pictures, pictures);
}

// The prompt for a full log opens inside a pass: meanwhile no tick feeds the
// decoder, pieces keep arriving and are fed after it, and a start asked for
// waits for the pass to end.
TEST_F(AdaptiveModeTest, APromptInsideAPassHoldsTheDecoderUpAndLosesNoSound) {
    mode->On = true;
    Start();
    decoder->Text.LogBuffer.Append(std::u16string(LogLimit - 3, u'E'));
    // A pause after "DE": the silence fed while the prompt is open falls in it.
    std::vector<std::int16_t> message = KeyText("TEST DE", At(30, 700));
    const std::vector<std::int16_t> last = KeyText("G4ABC", At(30, 700));
    message.insert(message.end(), last.begin(), last.end());
    bool nested = false;
    outlet.DuringPrompt = [&] {
        if (nested) return;
        nested = true;
        const int pictures = outlet.Pictures;
        TakePiece(*mode, std::vector<std::int16_t>(AdaptivePieceLength, 0));
        RunAdaptiveCycle(*mode, *decoder, outlet);
        EXPECT_EQ(outlet.Pictures, pictures);
        EXPECT_EQ(mode->PendingCount, AdaptivePieceLength);
        decoder->Guard.StartDeferred = true;  // as a Start asked for meanwhile
    };
    Play(message);
    EXPECT_EQ(outlet.Prompts, 1);
    EXPECT_EQ(outlet.DeferredStarts, 1);
    EXPECT_EQ(outlet.Pane, u"TEST DE G4ABC ");
    EXPECT_EQ(decoder->Text.LogBuffer.View(), u"DE \r\nG4ABC \r\n");
}

TEST_F(AdaptiveModeTest, CalibrateForgetsTheToneAndSpeedAfterPrintingWhatIsHeld) {
    mode->On = true;
    Start();
    SignalOptions cut = At(15, 600);
    cut.TrailSeconds = 0.0;
    Play(KeyText("CQ DE W1XYZ", cut));
    ForgetToneAndSpeed(*mode);
    Play(KeyText("TEST DE G4ABC", At(30, 1200)));
    EXPECT_EQ(outlet.Pane, u"CQ DE W1XYZ TEST DE G4ABC ");
    EXPECT_NE(outlet.LastStatus.find(u"TONE=1200Hz"), std::u16string::npos);

    // With the block decoder running, Calibrate is the block decoder's alone.
    mode->On = false;
    Start();
    ForgetToneAndSpeed(*mode);
    EXPECT_FALSE(mode->ForgetRequested);
}

}  // namespace
}  // namespace keylark
