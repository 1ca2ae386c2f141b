#include "adaptive/key_search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "adaptive/sign_table.h"
#include "printed_text.h"
#include "signal/gaussian_noise.h"

namespace keylark::adaptive {
namespace {

constexpr double Noise = 0.02;  // a tick's, with marks of amplitude 1: 20 dB in 500 Hz
constexpr double DotTicks = 60.0;  // 20 WPM

// The text keyed as the search's ticks, each element and gap's length
// jittered by up to the share of itself, as a hand keys.
std::vector<std::complex<double>> Keyed(std::string_view text, double jitter, std::uint32_t seed) {
    static const std::map<char, std::string_view> patterns = {
        {'P', ".--."}, {'A', ".-"}, {'R', ".-."}, {'I', ".."}, {'S', "..."},
        {'C', "-.-."}, {'Q', "--.-"}, {'T', "-"}, {'E', "."}};
    GaussianNoise gauss(seed);
    const double deviation = std::sqrt(Noise / 2.0);
    std::vector<std::complex<double>> ticks;
    const auto run = [&](double units, bool mark) {
        const double length = units * DotTicks * (1.0 + jitter * (2.0 * gauss.Uniform() - 1.0));
        for (int i = 0; i < static_cast<int>(std::lround(length)); ++i) {
            const std::complex<double> noise(deviation * gauss.Sample(), deviation * gauss.Sample());
            ticks.push_back((mark ? std::polar(1.0, 0.3) : 0.0) + noise);
        }
    };
    run(20.0, false);
    for (const char c : text) {
        if (c == ' ') {
            run(4.0, false);  // with the character gap before, a word gap of 7
            continue;
        }
        const std::string_view elements = patterns.at(c);
        for (std::size_t e = 0; e < elements.size(); ++e) {
            if (e > 0) run(1.0, false);
            run(elements[e] == '-' ? 3.0 : 1.0, true);
        }
        run(3.0, false);
    }
    run(20.0, false);
    return ticks;
}

// A keyer's steady sending is expected as steady as it is; a hand's keeps
// the widest spread of lengths; a new signal starts from the widest again.
TEST(KeySearch, ExpectsTheLengthsAsSteadyAsTheSending) {
    const SignTable table(SignReading::Punctuation);
    const SearchTables tables(table);
    std::string sent;
    for (int i = 0; i < 8; ++i) sent += "PARIS CQ TEST ";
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
        for (const auto tick : Keyed(sent, c.Jitter, 5)) search.Step(tick, 1.0, Noise, false);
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
