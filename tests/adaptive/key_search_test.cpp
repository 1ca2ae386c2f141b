#include "adaptive/key_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "adaptive/sign_table.h"
#include "core/morse_table.h"
#include "keyed_ticks.h"
#include "printed_text.h"

namespace keylark::adaptive {
namespace {

constexpr double Noise = 0.02;  // a tick's, with marks of amplitude 1: 20 dB in 500 Hz
// A keyer's steady sending is expected as steady as it is; a hand's keeps
// the widest spread of lengths; a new signal starts from the widest again.
TEST(KeySearch, ExpectsTheLengthsAsSteadyAsTheSending) {
    const SignTable table(SignReading::Punctuation);
    const SearchTables tables(table);
    std::string sent, sending;
    for (int i = 0; i < 8; ++i) {
        sent += "PARIS CQ TEST ";
        sending += ".--. .- .-. .. .../-.-. --.-/- . ... -/";
    }
    double widest = 0.0;
    {
        test::PrintedText printer;
        KeySearch search(tables, printer);
        widest = search.ExpectedSpread();
    }
    struct Case {
        double Jitter;
        bool Steady;
    };
    for (const Case c : {Case{0.0, true}, Case{0.02, true}, Case{0.2, false}}) {
        test::PrintedText printer;
        KeySearch search(tables, printer);
        for (const auto tick : test::KeyedTicks(sending, Noise, 5, c.Jitter)) search.Step(tick, 1.0, Noise, false);
        search.EndOfSignal();
        EXPECT_EQ(printer.text.substr(0, sent.size() - 1), sent.substr(0, sent.size() - 1)) << c.Jitter;
        if (c.Steady) {
            EXPECT_LT(search.ExpectedSpread(), 0.8 * widest) << c.Jitter;
        } else {
            EXPECT_GT(search.ExpectedSpread(), 0.9 * widest) << c.Jitter;
        }
        search.Reset();
        EXPECT_EQ(search.ExpectedSpread(), widest);
    }
}

// At the edge of the noise a character's first or last dot is now and
// then lost in it, and the gap beside it, widened by two dots, would read
// as a word gap: a word split in two. Random groups of five letters at
// -4 dB in 500 Hz, twenty of ten groups each: fewer than one word in ten
// is split (one in six was, when every gap of three dots or more cost
// alike).
TEST(KeySearch, SplitsFewWordsWhereTheNoiseHidesADot) {
    const SignTable table(SignReading::Punctuation);
    const SearchTables tables(table);
    std::vector<std::u16string_view> letters;
    for (const MorseRow& row : MorseTable) {
        if (row.Text.size() == 1 && row.Text[0] >= u'A' && row.Text[0] <= u'Z') letters.push_back(row.Pattern);
    }
    ASSERT_EQ(letters.size(), 26U);
    constexpr double WeakNoise = 5.0;  // -4 dB in 500 Hz
    constexpr int Groups = 10;
    int words = 0;
    int split = 0;
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        std::mt19937 pick(seed);
        std::string sending;
        for (int g = 0; g < Groups; ++g) {
            for (int c = 0; c < 5; ++c) {
                for (const char16_t e : letters[pick() % letters.size()]) sending += static_cast<char>(e);
                sending += c == 4 ? '/' : ' ';
            }
        }
        test::PrintedText printer;
        KeySearch search(tables, printer);
        for (const auto tick : test::KeyedTicks(sending, WeakNoise, seed)) search.Step(tick, 1.0, WeakNoise, false);
        search.EndOfSignal();
        const auto blanks = static_cast<int>(std::count(printer.text.begin(), printer.text.end(), ' '));
        words += Groups;
        split += std::max(blanks - Groups, 0);
    }
    EXPECT_LT(split, words / 10);
}

}  // namespace
}  // namespace keylark::adaptive
