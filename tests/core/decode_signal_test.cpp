// Keyed Morse from the test-signal generator through the whole cycle, block
// by block as capture delivers it, down to the text pane and the log.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/decoder.h"
#include "core/processing_cycle.h"
#include "decoder_rig.h"
#include "recording_outlet.h"
#include "signal/morse_signal.h"

namespace keylark {
namespace {

// One timer tick per captured block; a last partial block is never delivered.
// Returns each block's S/N.
std::vector<float> Decode(DecoderRig& rig, RecordingOutlet& outlet,
                          const std::vector<std::int16_t>& signal) {
    std::vector<float> signalToNoise;
    const std::size_t n = rig.samples.size();
    for (std::size_t at = 0; at + n <= signal.size(); at += n) {
        rig.DeliverBlock(std::span(signal).subspan(at, n));
        ProcessingCycle(*rig, outlet);
        signalToNoise.push_back(rig->Readings.SignalToNoise);
    }
    return signalToNoise;
}

// A faint noise floor (40 dB down in a 500 Hz band) that leaves the timing
// alone, and two blocks of it after the last mark: a block of noise alone
// stays below the gate, so it completes the last word. (Digital silence
// does not: see the stray dot below.)
SignalOptions Faint(double wordsPerMinute) {
    SignalOptions options;
    options.WordsPerMinute = wordsPerMinute;
    options.SnrDb = 40.0;
    options.TrailSeconds = 2 * 5.12;
    return options;
}

// The first key-down comes a second after the start-up GapStart 0: a word
// gap, so an empty pattern and an empty word are echoed first. The first ten
// of VVV's twelve marks calibrate, dashes among them, so the dot length comes
// out right; meanwhile the start-up dot length of 500 samples already tells
// dots, dashes and gaps apart at 12 to 22 WPM. Each word is then its
// patterns with bars, and the word.
constexpr std::u16string_view CallPane =
    u"|\r\n"
    u"...-|...-|...-|VVV\r\n"
    u"-.-.|--.-|CQ\r\n"
    u"-.-.|--.-|CQ\r\n"
    u"-..|.|DE\r\n"
    u"-.-|.----|.-|-...|-.-.|K1ABC\r\n";
constexpr std::u16string_view CallLog = u" \r\nVVV \r\nCQ \r\nCQ \r\nDE \r\nK1ABC \r\n";

class CallAtSpeed : public testing::TestWithParam<int> {};

TEST_P(CallAtSpeed, DecodesExactly) {
    const int wpm = GetParam();
    DecoderRig rig;
    RecordingOutlet outlet;
    Decode(rig, outlet, KeyText("VVV CQ CQ DE K1ABC", Faint(wpm)));
    EXPECT_EQ(outlet.Pane, CallPane);
    EXPECT_EQ(rig->Text.LogBuffer.View(), CallLog);
    EXPECT_TRUE(rig->Text.TickerLine.View().ends_with(u"K1ABC "));
    // The dot average of the clean marks gives the keyed speed back.
    EXPECT_EQ(rig->State.WordsPerMinute, wpm);
    EXPECT_TRUE(rig->Text.ElementPattern.Empty());
}

INSTANTIATE_TEST_SUITE_P(DecodeSignal, CallAtSpeed, testing::Values(12, 20, 22));

TEST(DecodeSignal, TheFilterDigsAToneOutOfNoise) {
    // 12 dB in a 500 Hz band is under 4 dB over the whole 4 kHz: the
    // unfiltered envelope hardly clears the gate, but 116 Hz of band around
    // the tone leaves the noise far below the threshold. A filter change
    // recalibrates from 800 samples, a 12 WPM dot.
    SignalOptions options;
    options.WordsPerMinute = 12.0;
    options.ToneHz = 500.0;
    options.SnrDb = 12.0;
    options.TrailSeconds = 2 * 5.12;
    const auto signal = KeyText("VVV CQ CQ DE K1ABC", options);

    DecoderRig filtered;
    RecordingOutlet outlet;
    SetFilterMode(*filtered, 500);
    Decode(filtered, outlet, signal);
    EXPECT_EQ(outlet.Pane, CallPane);
    EXPECT_EQ(filtered->Text.LogBuffer.View(), CallLog);

    DecoderRig unfiltered;
    RecordingOutlet plain;
    Decode(unfiltered, plain, signal);
    EXPECT_EQ(plain.Pane.find(u"K1ABC"), std::u16string::npos);  // the gate shuts it out
}

// Behaviours of the decoder's rules that look like faults but are its design.

TEST(DecodeSignal, AboveAbout24WpmDotsAreStretchedAndCharactersMerge) {
    // At 30 WPM a dot is 320 samples: each is held to 400, which leaves
    // 880 of the 960-sample character gap, not above 2 x 500: one character.
    DecoderRig rig;
    RecordingOutlet outlet;
    Decode(rig, outlet, KeyText("EEEE", Faint(30)));
    EXPECT_EQ(outlet.Pane, u"|\r\n....|H\r\n");
    ASSERT_EQ(outlet.Marks.size(), 4u);
    for (const DrawnMark& m : outlet.Marks) EXPECT_EQ(m.EndIndex - m.StartIndex, 400);
}

TEST(DecodeSignal, BeforeCalibrationFastWordGapsDoNotEndWords) {
    // At 23 WPM a word gap is 2922 samples, not above 6 x 500: the words of
    // the first ten marks run together. The tenth mark sets the dot length
    // to about 417, and the next word gap ends its word.
    DecoderRig rig;
    RecordingOutlet outlet;
    Decode(rig, outlet, KeyText("AN NA AN TEST", Faint(23)));
    EXPECT_EQ(outlet.Pane, u"|\r\n.-|-.|-.|.-|.-|-.|ANNAAN\r\n-|.|...|-|TEST\r\n");
}

TEST(DecodeSignal, AfterAFilterChangeTheFirstTenMarksAreJudgedAt12Wpm) {
    // Calibrate restarts from a dot of 800 samples. At 20 WPM neither a dash
    // (1440) nor a character gap (1440) is above 2 x 800: the first twelve
    // marks make one character of dots, kept to eleven, that matches nothing
    // and leaves an empty word. The tenth mark sets the dot length to 480.
    DecoderRig rig;
    RecordingOutlet outlet;
    SetFilterMode(*rig, 1000);
    SignalOptions options = Faint(20);
    options.ToneHz = 1000.0;
    Decode(rig, outlet, KeyText("VVV CQ CQ DE K1ABC", options));
    EXPECT_EQ(outlet.Pane, std::u16string(u"|\r\n...........|\r\n") +
                               std::u16string(CallPane.substr(CallPane.find(u"-.-.|"))));
    EXPECT_TRUE(rig->Text.LogBuffer.View().starts_with(u" \r\n \r\nCQ \r\n"));
}

TEST(DecodeSignal, SilenceAfterATransmissionGivesStrayDots) {
    // A clean T, then digital silence. Each silent block starts with the
    // envelope carried over from the last, decaying: its first value is its
    // peak, so the S/N is huge, the gate opens, and the first sample is
    // above the threshold. A key-down there, 400 or more samples after the
    // last key-up, holds for 400 samples: a stray dot.
    SignalOptions options;
    options.TrailSeconds = 0.0;
    auto signal = KeyText("T", options);
    signal.resize(5 * DefaultBlockLength, 0);
    DecoderRig rig;
    RecordingOutlet outlet;
    const std::vector<float> signalToNoise = Decode(rig, outlet, signal);
    // In block 2 the key-down at index 0 completes the T (a word gap after
    // it) and holds for a dot; block 3 does the same with that dot. By block 4 the level has sunk
    // into the subnormal numbers, where a decay of 0.992 rounds back to the same value: a constant
    // envelope, 0 dB, the gate shut, the last dot flushed.
    EXPECT_EQ(outlet.Pane, u"|\r\n-|T\r\n.|E\r\n.|E\r\n");
    ASSERT_EQ(outlet.Marks.size(), 3u);
    ASSERT_EQ(signalToNoise.size(), 5u);
    EXPECT_EQ(outlet.Marks[1], (DrawnMark{0, 400, false}));
    EXPECT_EQ(outlet.Marks[2], (DrawnMark{0, 400, false}));
    EXPECT_GT(signalToNoise[1], 1000.0f);
    EXPECT_GT(signalToNoise[2], 10.0f);
    EXPECT_EQ(signalToNoise[3], 0.0f);
    EXPECT_EQ(signalToNoise[4], 0.0f);
    EXPECT_GT(rig->State.EnvelopeLevel, 0.0);  // it never reaches zero
}

}  // namespace
}  // namespace keylark
