/*
 * Builds a Decoder, sets a few of its readings, state and settings by hand, and checks the status
 * line made from them in two steps: ReadStatusLine turns them into whole numbers and a red flag,
 * then FormatStatusLine joins the numbers into text. No sound is processed.
 */
#include "core/status_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/decoder.h"

namespace keylark {
namespace {

TEST(StatusLine, AtStartUp) {
    const Decoder decoder;
    EXPECT_EQ(FormatStatusLine(ReadStatusLine(decoder)), u"S/N=0 D=500 I=3500 T=5 WPM=0");
}

TEST(StatusLine, ShowsTheFiguresInOrder) {
    Decoder decoder;
    decoder.Readings.SignalToNoise = 23.9f;
    decoder.State.DotLength = 480;
    decoder.State.WordGapAverage = 3361;
    // The sensitivity is shown in tenths, so 0.3 gives T=3, as the 0.5 of a fresh decoder gives
    // T=5.
    decoder.Settings.Sensitivity = 0.3f;
    decoder.State.WordsPerMinute = 20;
    EXPECT_EQ(FormatStatusLine(ReadStatusLine(decoder)), u"S/N=23 D=480 I=3361 T=3 WPM=20");
}

// Neither NaN nor infinity has a defined conversion to an integer in C++, so both need results of
// their own: 0 in red and 9999.
TEST(StatusLine, SignalToNoiseIsTruncatedAndRedBelowTen) {
    struct Case {
        float signalToNoise;
        std::int32_t shown;
        bool red;
    };
    const Case cases[] = {
        {9.99f, 9, true},                                       //
        {10.0f, 10, false},                                     // 10 itself: black, but gated
        {10.01f, 10, false},                                    //
        {-3.7f, -3, true},                                      // toward zero
        {std::numeric_limits<float>::quiet_NaN(), 0, true},     // nothing over nothing
        {1423.6f, 1423, false},                                 // silence after a key-down
        {std::numeric_limits<float>::infinity(), 9999, false},  // a floor of digital silence
    };
    for (const Case& c : cases) {
        Decoder decoder;
        decoder.Readings.SignalToNoise = c.signalToNoise;
        const StatusLine line = ReadStatusLine(decoder);
        EXPECT_EQ(line.SignalToNoise, c.shown) << c.signalToNoise;
        EXPECT_EQ(line.BelowGate, c.red) << c.signalToNoise;
        const std::u16string text = FormatStatusLine(line);
        const std::string number = std::to_string(c.shown);
        // The figure ends at the first blank, so the other fields cannot affect this check.
        EXPECT_EQ(text.substr(0, text.find(u' ')),
                  u"S/N=" + std::u16string(number.begin(), number.end()));
    }
}

}  // namespace
}  // namespace keylark
