/*
 * Compares the strings FormatEvent returns, in most checks down to the last character, so column
 * widths, rounding and field order are fixed here. Event builds a sample with constant numbers,
 * where just the kind, text and context vary. Each test changes one FormatSettings between calls,
 * and a change holds for the checks after it, so their order matters.
 */
#include "skim/event_format.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace keylark::skim {
namespace {

SkimEvent Event(SkimEventKind kind, std::string_view text, std::string_view context = {}) {
    SkimEvent e;
    e.Kind = kind;
    e.Channel = 7;
    // The text format cuts this to 05.4, where rounding would give 05.5; jsonl keeps three
    // decimals and a spot just 0102Z.
    e.TimeSeconds = 3725.46;  // 1 h 2 min 5.46 s
    e.FrequencyHz = 712.0;
    e.WordsPerMinute = 24.2;
    e.SignalToNoiseDb = 17.6;
    e.Text = text;
    e.Context = context;
    return e;
}

TEST(FormatEvent, EachFormatShowsItsOwnEvents) {
    FormatSettings s;
    // With the dial at 14025 kHz, 712 Hz of audio gives 14025 + 0.712 = 14025.712 kHz: 14025.71 in
    // text, 14025.7 in a spot.
    s.Plan = {true, 14025.0, false};
    // The text format prints lines of whole words; jsonl the stretches.
    const SkimEvent line = Event(SkimEventKind::Line, "CQ TEST K1ABC K1ABC");
    const SkimEvent text = Event(SkimEventKind::Text, "CQ TEST ");
    const SkimEvent spot = Event(SkimEventKind::Spot, "K1ABC", "CQ");
    const SkimEvent found = Event(SkimEventKind::SignalFound, "");
    EXPECT_EQ(FormatEvent(line, s), "01:02:05.4   14025.71  24 WPM   18 dB  CQ TEST K1ABC K1ABC\n");
    // An event the format does not show gives an empty string, without even a newline.
    EXPECT_EQ(FormatEvent(text, s), "");
    EXPECT_EQ(FormatEvent(spot, s), "");
    s.Format = EventFormat::Spots;
    EXPECT_EQ(FormatEvent(spot, s), "DX de KEYLARK-1:   14025.7  K1ABC      CW   18 dB  24 WPM  CQ  0102Z\n");
    EXPECT_EQ(FormatEvent(text, s), "");
    EXPECT_EQ(FormatEvent(line, s), "");
    s.Format = EventFormat::Jsonl;
    EXPECT_EQ(FormatEvent(line, s), "");
    EXPECT_EQ(FormatEvent(found, s),
              "{\"event\":\"found\",\"channel\":7,\"time\":3725.460,\"frequency_hz\":712.0,"
              "\"frequency_khz\":14025.712,\"wpm\":24.2,\"snr_db\":17.6}\n");
    EXPECT_EQ(FormatEvent(Event(SkimEventKind::Text, "\"HI\" "), s),
              "{\"event\":\"text\",\"channel\":7,\"time\":3725.460,\"frequency_hz\":712.0,"
              "\"frequency_khz\":14025.712,\"wpm\":24.2,\"snr_db\":17.6,\"text\":\"\\\"HI\\\" \"}\n");
    SkimEvent partial = Event(SkimEventKind::Text, "K1A");
    partial.Partial = true;
    EXPECT_THAT(FormatEvent(partial, s), testing::EndsWith(",\"text\":\"K1A\",\"partial\":true}\n"));
    EXPECT_THAT(FormatEvent(spot, s), testing::EndsWith(",\"call\":\"K1ABC\",\"context\":\"CQ\"}\n"));
}

// Lower sideband counts down from the dial; without a dial, audio frequencies.
TEST(FormatEvent, RadioFrequencies) {
    FormatSettings s;
    s.Format = EventFormat::Spots;
    s.Spotter = "N0CALL-2";
    // The last field makes it lower sideband: 7030 - 0.712 = 7029.288, printed as 7029.3.
    s.Plan = {true, 7030.0, true};
    const SkimEvent spot = Event(SkimEventKind::Spot, "G4ABC/P", "DE");
    EXPECT_EQ(FormatEvent(spot, s), "DX de N0CALL-2:     7029.3  G4ABC/P    CW   18 dB  24 WPM  DE  0102Z\n");
    s.Format = EventFormat::Text;
    s.Plan = {};
    EXPECT_EQ(FormatEvent(Event(SkimEventKind::Line, "K"), s), "01:02:05.4     712 Hz  24 WPM   18 dB  K\n");
}

}  // namespace
}  // namespace keylark::skim
