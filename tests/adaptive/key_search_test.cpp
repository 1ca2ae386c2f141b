#include "adaptive/key_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adaptive/sign_table.h"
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

}  // namespace
}  // namespace keylark::adaptive
