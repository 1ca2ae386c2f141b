// The status line the scope draws: its text and its colour against the gate.
#include "display/status_band.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/decoder.h"
#include "core/processing_cycle.h"

namespace keylark {
namespace {

constexpr COLORREF Red = RGB(255, 0, 0);
constexpr COLORREF Black = RGB(0, 0, 0);

TEST(StatusBand, ShowsTheDecoderFiguresRedBelowTheGate) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float SignalToNoise;
        const char16_t* Text;
        COLORREF Colour;
    } const cases[] = {
        {9.99f, u"S/N=9 D=612 I=4500 T=5 WPM=19", Red},
        {10.0f, u"S/N=10 D=612 I=4500 T=5 WPM=19", Black},  // the gate is strictly above 10
        {10.01f, u"S/N=10 D=612 I=4500 T=5 WPM=19", Black},
        {-3.7f, u"S/N=-3 D=612 I=4500 T=5 WPM=19", Red},
        {inf, u"S/N=9999 D=612 I=4500 T=5 WPM=19", Black},  // a floor of digital silence
        {std::nanf(""), u"S/N=0 D=612 I=4500 T=5 WPM=19", Red},
    };
    Decoder decoder;
    decoder.State.DotLength = 612;
    decoder.State.WordGapAverage = 4500;
    decoder.State.WordsPerMinute = 19;
    for (const Case& c : cases) {
        decoder.Readings.SignalToNoise = c.SignalToNoise;
        const StatusBandText status = ComposeStatusBand(decoder);
        EXPECT_EQ(status.Text, c.Text) << "S/N " << c.SignalToNoise;
        EXPECT_EQ(status.Colour, c.Colour) << "S/N " << c.SignalToNoise;
    }
}

// T is the Sensitivity in tenths, truncated, as the menu commands move it.
TEST(StatusBand, ShowsTheSensitivityInTenths) {
    Decoder decoder;
    const auto t = [&] {
        const std::u16string text = ComposeStatusBand(decoder).Text;
        return text.substr(text.find(u"T="), 3);
    };
    EXPECT_EQ(t(), u"T=5");
    for (int i = 0; i < 4; ++i) IncreaseSensitivity(decoder);
    EXPECT_EQ(t(), u"T=1");
    IncreaseSensitivity(decoder);
    EXPECT_EQ(t(), u"T=0");

    decoder.Settings.Sensitivity = 0.5f;
    for (int i = 0; i < 4; ++i) DecreaseSensitivity(decoder);
    EXPECT_EQ(t(), u"T=9");
    DecreaseSensitivity(decoder);  // 0.9 is the top of the range
    EXPECT_EQ(t(), u"T=9");
}

}  // namespace
}  // namespace keylark
