#include "signal/morse_signal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>

#include "core/morse_table.h"
#include "signal/gaussian_noise.h"
#include "signal/portable_math.h"

namespace keylark {
namespace {

// Hard keying and no lead or trail: the signal's length is the keyed time.
SignalOptions Sharp() {
    SignalOptions options;
    options.EdgeMs = 0.0;
    options.LeadSeconds = 0.0;
    options.TrailSeconds = 0.0;
    return options;
}

double EnergyIn(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to) {
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i) sum += double(s[i]) * s[i];
    return sum;
}

TEST(MorseSignal, TimingFollowsTheDotLength) {
    struct Case {
        const char* text;
        double wpm;
        double characterGapDots;
        std::size_t samples;
    };
    const Case cases[] = {
        {"E", 20, 3, 480},         // a dot is 1.2 / 20 s = 480 samples
        {"T", 20, 3, 1440},        // a dash is three dots
        {"I", 20, 3, 1440},        // dot, element gap, dot
        {"EE", 20, 3, 2400},       // character gap of three dots
        {"E E", 20, 3, 4320},      // word gap of seven dots
        {"E  \tE ", 20, 3, 4320},  // a run of blanks is one word gap; trailing blanks key nothing
        {"EE", 20, 5, 3360},       // Farnsworth: a wider character gap
        {"E", 12, 3, 800},         // 1.2 / 12 s
        {"", 20, 3, 0},
    };
    for (const Case& c : cases) {
        SignalOptions options = Sharp();
        options.WordsPerMinute = c.wpm;
        options.CharacterGapDots = c.characterGapDots;
        EXPECT_EQ(KeyText(c.text, options).size(), c.samples) << '"' << c.text << '"';
    }
}

TEST(MorseSignal, MarksAndGapsLieWhereTheTimingPutsThem) {
    SignalOptions options = Sharp();
    options.LeadSeconds = 0.5;
    options.TrailSeconds = 0.25;
    const auto s = KeyText("E E", options);
    ASSERT_EQ(s.size(), 4000u + 4320u + 2000u);
    const double peak = options.Amplitude * 32767;
    // 480 samples of 700 Hz are 42 whole cycles: energy 480 x peak^2 / 2.
    const double dotEnergy = 480 * peak * peak / 2;
    EXPECT_EQ(EnergyIn(s, 0, 4000), 0.0);
    EXPECT_NEAR(EnergyIn(s, 4000, 4480), dotEnergy, dotEnergy * 0.002);
    EXPECT_EQ(EnergyIn(s, 4480, 7840), 0.0);
    EXPECT_NEAR(EnergyIn(s, 7840, 8320), dotEnergy, dotEnergy * 0.002);
    EXPECT_EQ(EnergyIn(s, 8320, s.size()), 0.0);
}

TEST(MorseSignal, SoftEdgesRampOverFiveMilliseconds) {
    SignalOptions options = Sharp();
    options.EdgeMs = 5.0;  // 40 samples, centred on the key edge
    options.LeadSeconds = 0.1;
    const auto s = KeyText("T", options);
    EXPECT_EQ(s.size(), 800u + 1440u + 20u);  // the falling edge's second half
    const double peak = options.Amplitude * 32767;
    EXPECT_EQ(EnergyIn(s, 0, 780), 0.0);
    // Within the first quarter of the ramp the gain is at most sin^2(pi/8).
    for (std::size_t i = 780; i < 790; ++i) EXPECT_LE(std::abs(s[i]), 0.15 * peak) << i;
    const auto loudest = *std::max_element(s.begin() + 820, s.begin() + 2220);
    EXPECT_GE(loudest, 0.99 * peak);
}

TEST(MorseSignal, NoiseHasTheRequestedPowerInA500HzBand) {
    struct Case {
        double snrDb;
        std::int32_t rate;
    };
    for (const Case c : {Case{20, 8000}, Case{0, 8000}, Case{10, 44100}}) {
        SignalOptions options;
        options.SnrDb = c.snrDb;
        options.SampleRate = c.rate;
        options.LeadSeconds = 3.0;
        // The loudest noise that is never clipped (clipped, it would measure
        // low): an eighth of full scale.
        options.Amplitude = LoudestUnclippedPeak(c.snrDb, c.rate);
        MorseKeyer keyer("", options);
        std::vector<std::int16_t> s(keyer.Length());
        ASSERT_EQ(keyer.Next(s), s.size());
        EXPECT_EQ(keyer.Clipped(), 0u);
        const double peak = options.Amplitude * 32767;
        const double tonePower = peak * peak / 2;
        const double expected = tonePower / std::pow(10.0, c.snrDb / 10) * (c.rate / 2.0) / 500;
        EXPECT_NEAR(std::sqrt(expected), 32767.0 / 8.0, 1e-6) << c.snrDb << " dB at " << c.rate;
        const double n = double(s.size());
        const double mean = std::accumulate(s.begin(), s.end(), 0.0) / n;
        EXPECT_NEAR(mean, 0.0, 3 * std::sqrt(expected / n)) << c.snrDb << " dB at " << c.rate;
        EXPECT_NEAR(EnergyIn(s, 0, s.size()) / n, expected, expected * 0.05)
            << c.snrDb << " dB at " << c.rate;
    }
}

TEST(MorseSignal, SameOptionsAndSeedGiveTheSameSamples) {
    SignalOptions options;
    options.SnrDb = 15.0;
    const auto first = KeyText("CQ TEST", options);
    EXPECT_EQ(KeyText("cq test", options), first);  // letters are case-insensitive
    options.Seed = 2;
    EXPECT_NE(KeyText("CQ TEST", options), first);
}

// The generator writes as it keys: pieces of any size make the same signal,
// receiver and all, and the length is known before the first.
TEST(MorseSignal, KeyedInPiecesItIsTheSameSignal) {
    SignalOptions options;
    options.SnrDb = 10;
    options.Receiver.IfFilter = IfFilterOptions{};
    options.Receiver.Agc = AgcOptions{};
    options.Receiver.Crashes = CrashOptions{};
    const std::vector<std::int16_t> whole = KeyText("CQ DE K1ABC", options);
    for (const std::size_t piece : {std::size_t{1}, std::size_t{1000}, std::size_t{65536}}) {
        MorseKeyer keyer("CQ DE K1ABC", options);
        EXPECT_EQ(keyer.Length(), whole.size());
        std::vector<std::int16_t> pieces;
        std::vector<std::int16_t> buffer(piece);
        while (const std::size_t n = keyer.Next(buffer)) {
            pieces.insert(pieces.end(), buffer.begin(),
                          buffer.begin() + static_cast<std::ptrdiff_t>(n));
        }
        EXPECT_EQ(pieces, whole) << piece;
    }
    // A signal longer than its count can say is refused, not wrapped.
    options.WordsPerMinute = 1e-300;
    EXPECT_THROW(MorseKeyer("E", options), std::invalid_argument);
}

TEST(MorseSignal, SamplesSaturateInsteadOfWrapping) {
    SignalOptions options = Sharp();
    options.Amplitude = 1.0;  // at full scale, nothing beyond it
    MorseKeyer atFullScale("T", options);
    std::vector<std::int16_t> full(atFullScale.Length());
    atFullScale.Next(full);
    EXPECT_EQ(atFullScale.Clipped(), 0u);
    options.Amplitude = 2.0;
    MorseKeyer beyond("T", options);
    std::vector<std::int16_t> s(beyond.Length());
    beyond.Next(s);
    EXPECT_GT(beyond.Clipped(), s.size() / 20);  // two thirds of the mark's samples
    EXPECT_EQ(*std::max_element(s.begin(), s.end()), 32767);
    EXPECT_EQ(*std::min_element(s.begin(), s.end()), -32768);
    // A wrapped sample would jump across zero between neighbours at full scale.
    for (std::size_t i = 1; i < s.size(); ++i) {
        ASSERT_LT(std::abs(int(s[i]) - int(s[i - 1])), 65535) << i;
    }
}

TEST(MorseSignal, RejectsTheFirstCharacterItCannotKey) {
    struct Case {
        const char* text;
        const char* named;
    };
    const Case cases[] = {
        {"CQ (DX) K", "')'"},          // the table has an opening parenthesis only
        {"73 \x01 ", "byte 0x01"},     // a control character
        {"CAF\xC3\xA9", "byte 0xC3"},  // UTF-8 outside the table: its first byte
    };
    for (const Case& c : cases) {
        try {
            KeyText(c.text, SignalOptions{});
            ADD_FAILURE() << "no error for " << c.named;
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
        }
    }
}

TEST(MorseSignal, PatternsComeFromTheDecodersTable) {
    for (const MorseRow& row : MorseTable) {
        if (row.Text.size() == 1) {
            EXPECT_EQ(PatternFor(char(row.Text[0])), row.Pattern);
        }
    }
    EXPECT_EQ(PatternFor('q'), u"--.-");
    EXPECT_EQ(PatternFor(')'), u"");
    EXPECT_EQ(PatternFor(' '), u"");
}

TEST(PortableMath, AgreesWithTheLibraryToTheLastPlaces) {
    for (int i = -4000; i <= 4000; ++i) {
        const double turns = i / 997.0;
        // Whole turns taken off first (exactly), so the reference's own argument is precise.
        const double reference = std::sin(2 * M_PI * (turns - std::round(turns)));
        EXPECT_NEAR(SineOfTurns(turns), reference, 1e-15) << turns;
    }
    for (const double x : {1e-300, 1e-9, 0.01, 0.5, 0.7071, 1.0, 1.5, 2.0, 10.0, 1e6, 1e300}) {
        EXPECT_NEAR(NaturalLog(x), std::log(x), 4e-16 * std::max(1.0, std::abs(std::log(x)))) << x;
    }
    for (const double x : {-700.0, -20.0, -1.0, -0.3, 0.0, 0.3466, 1.0, 2.302585, 23.0, 700.0}) {
        EXPECT_NEAR(Exponential(x) / std::exp(x), 1.0, 2e-15) << x;
    }
}

}  // namespace
}  // namespace keylark
