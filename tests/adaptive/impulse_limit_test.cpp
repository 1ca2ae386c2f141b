#include "adaptive/impulse_limit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

#include "adaptive/key_search.h"
#include "keyed_ticks.h"
#include "printed_text.h"
#include "signal/gaussian_noise.h"

namespace keylark::adaptive {
namespace {

constexpr double Noise = 0.02;  // a tick's, with marks of amplitude 1: 20 dB in 500 Hz

std::complex<double> NoiseTick(GaussianNoise& gauss) {
    const double deviation = std::sqrt(Noise / 2.0);
    return {deviation * gauss.Sample(), deviation * gauss.Sample()};
}

// Ticks through the limit as the decoder puts them: each pushed as it
// comes, weighed this many ticks later.
constexpr std::size_t LateTicks = 128;

template <typename Weigh>
void Through(const std::vector<std::complex<double>>& ticks, Weigh&& weigh) {
    ImpulseLimit limit;
    for (std::size_t n = 0; n < ticks.size() + LateTicks; ++n) {
        if (n < ticks.size()) limit.Push(ticks[n]);
        if (n >= LateTicks) weigh(ticks[n - LateTicks], limit.Limit(ticks[n - LateTicks], 1.0, Noise));
    }
}

// How many ticks were cut, and the last one's size.
struct Cut {
    int Count = 0;
    double LastSize = 0.0;
};

TEST(ImpulseLimit, CutsAnImpulseAndLeavesWhatIsKeyedOrBeside) {
    struct Case {
        const char* Name;
        std::function<std::complex<double>(int, GaussianNoise&)> Tick;
        bool Cut;
    };
    const Case cases[] = {
        {"noise alone", [](int, GaussianNoise& g) { return NoiseTick(g); }, false},
        {"marks in the noise", [](int n, GaussianNoise& g) { return ((n / 60) % 2 == 0 ? 1.0 : 0.0) + NoiseTick(g); }, false},
        // A neighbour 300 Hz off, twice as strong, beating with the marks.
        {"marks beside a neighbour",
         [](int n, GaussianNoise& g) {
             return ((n / 60) % 2 == 0 ? 1.0 : 0.0) + std::polar(2.0, 2.0 * std::numbers::pi * 0.3 * n) + NoiseTick(g);
         },
         false},
        // An impulse 20 dB over a mark.
        {"an impulse among marks", [](int n, GaussianNoise& g) { return n == 1500 ? 10.0 : ((n / 60) % 2 == 0 ? 1.0 : 0.0) + NoiseTick(g); }, true},
    };
    for (const Case& c : cases) {
        GaussianNoise gauss(7);
        std::vector<std::complex<double>> ticks;
        for (int n = 0; n < 2000; ++n) ticks.push_back(c.Tick(n, gauss));
        Cut cut;
        Through(ticks, [&](std::complex<double> tick, std::complex<double> limited) {
            if (std::abs(limited) < std::abs(tick)) {
                ++cut.Count;
                cut.LastSize = std::abs(limited);
            }
        });
        if (c.Cut) {
            // Cut to a few times a mark's amplitude, and nothing else.
            EXPECT_EQ(cut.Count, 1) << c.Name;
            EXPECT_LE(cut.LastSize, 3.0) << c.Name;
        } else {
            // Noise alone passes three deviations once in 8000 ticks.
            EXPECT_LE(cut.Count, 2) << c.Name;
        }
    }
}

// Eight ticks at ten times a mark's amplitude hold more than a dot's sum:
// in the middle of the silence before a message and of each gap between its
// words, they print nothing (without the limit, an E in nearly every one).
TEST(ImpulseLimit, AnImpulseInAWordGapPrintsNothing) {
    constexpr std::string_view Sending = "-.-. --.- / -.-. --.- / -.. . / .-- .---- -..- -.-- --..";
    for (std::uint32_t seed = 1; seed <= 4; ++seed) {
        std::vector<std::complex<double>> ticks = test::KeyedTicks(Sending, Noise, seed);
        // The gaps longer than a character's, and the silence before.
        std::size_t gapStart = 0;
        for (std::size_t n = 0; n < ticks.size(); ++n) {
            if (std::abs(ticks[n]) < 0.5) continue;
            if (n - gapStart > 4 * 60) {
                for (std::size_t k = 0; k < 8; ++k) ticks[(gapStart + n) / 2 + k] = std::polar(10.0, 0.7);
            }
            gapStart = n + 1;
        }
        test::PrintedText out;
        const SignTable table(SignReading::Punctuation);
        const SearchTables tables(table);
        KeySearch search(tables, out);
        Through(ticks, [&](std::complex<double>, std::complex<double> limited) {
            search.Step(limited, 1.0, Noise, false);
        });
        search.EndOfSignal();
        EXPECT_EQ(out.text, "CQ CQ DE W1XYZ ") << "seed " << seed;
    }
}

}  // namespace
}  // namespace keylark::adaptive
