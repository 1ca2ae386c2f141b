#include "adaptive/key_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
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

// Random groups of five letters at -4 dB in 500 Hz, twelve of ten groups
// each, keyed as a transmitter keys (its carrier runs on between the marks)
// and as a keyed oscillator does (each mark at a phase of its own).
// - At the edge of the noise a character's first or last dot is now and then
//   lost in it, and the gap beside it, widened by two dots, would read as a
//   word gap: fewer than one word in ten is split (one in six was, when every
//   gap of three dots or more cost alike).
// - Weighed at the phase of the marks before it, a weak mark stands out of the
//   noise the better: a transmitter's groups are copied whole more often than
//   a keyed oscillator's (before, as often), and those still are, mostly.
TEST(KeySearch, CopiesWeakGroupsWhole) {
    const SignTable table(SignReading::Punctuation);
    const SearchTables tables(table);
    std::vector<std::u16string_view> letters;
    for (const MorseRow& row : MorseTable) {
        if (row.Text.size() == 1 && row.Text[0] >= u'A' && row.Text[0] <= u'Z') letters.push_back(row.Pattern);
    }
    ASSERT_EQ(letters.size(), 26U);
    constexpr double WeakNoise = 5.0;  // -4 dB in 500 Hz
    constexpr int Groups = 10;
    constexpr std::uint32_t Seeds = 12;
    struct Copy {
        int Split = 0;
        int Whole = 0;
    };
    const auto copy = [&](test::MarkPhase phase) {
        Copy c;
        for (std::uint32_t seed = 1; seed <= Seeds; ++seed) {
            std::mt19937 pick(seed);
            std::string sending;
            std::vector<std::string> sent;
            for (int g = 0; g < Groups; ++g) {
                sent.emplace_back();
                for (int l = 0; l < 5; ++l) {
                    const std::size_t letter = pick() % letters.size();
                    sent.back() += static_cast<char>('A' + letter);
                    for (const char16_t e : letters[letter]) sending += static_cast<char>(e);
                    sending += l == 4 ? '/' : ' ';
                }
            }
            test::PrintedText printer;
            KeySearch search(tables, printer);
            for (const auto tick : test::KeyedTicks(sending, WeakNoise, seed, 0.0, phase)) {
                search.Step(tick, 1.0, WeakNoise, false);
            }
            search.EndOfSignal();
            std::vector<std::string> printed;
            std::istringstream words(printer.text);
            for (std::string word; words >> word;) printed.push_back(word);
            c.Split += std::max(static_cast<int>(printed.size()) - Groups, 0);
            for (const std::string& group : sent) {
                c.Whole += std::find(printed.begin(), printed.end(), group) != printed.end() ? 1 : 0;
            }
        }
        return c;
    };
    const Copy runsOn = copy(test::MarkPhase::RunsOn);
    const Copy ownEach = copy(test::MarkPhase::OwnEach);
    constexpr int Words = Groups * static_cast<int>(Seeds);
    EXPECT_LT(runsOn.Split, Words / 10);
    EXPECT_GE(runsOn.Whole, ownEach.Whole + Words / 20);
    EXPECT_GE(ownEach.Whole, Words / 2);
}

}  // namespace
}  // namespace keylark::adaptive
