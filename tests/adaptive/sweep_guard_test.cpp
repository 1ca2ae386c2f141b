#include "adaptive/sweep_guard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace keylark::adaptive {
namespace {

constexpr double TickRate = 1000.0;
// How far behind the ticks pushed the verdicts are asked for, as the
// adaptive decoder asks them.
constexpr std::int64_t Late = 128;

// Baseband ticks, the tone at 0 Hz: white noise of unit power a tick, and
// each tick's other parts from the source.
std::vector<std::complex<double>> Ticks(double seconds, std::uint32_t seed,
                                        const std::function<std::complex<double>(std::int64_t)>& source) {
    std::mt19937 random(seed);
    std::normal_distribution<double> gauss(0.0, std::sqrt(0.5));
    std::vector<std::complex<double>> ticks(static_cast<std::size_t>(seconds * TickRate));
    for (std::size_t n = 0; n < ticks.size(); ++n) {
        ticks[n] = source(static_cast<std::int64_t>(n)) + std::complex<double>(gauss(random), gauss(random));
    }
    return ticks;
}

// A carrier tuned at a steady rate from one pitch to another, starting at a tick.
std::function<std::complex<double>(std::int64_t)> Sweep(double amplitude, double fromHz, double toHz,
                                                         double seconds, std::int64_t start) {
    return [=, phase = 0.0](std::int64_t n) mutable -> std::complex<double> {
        const double t = static_cast<double>(n - start) / TickRate;
        if (t < 0.0 || t > seconds) return {};
        phase += 2.0 * std::numbers::pi * (fromHz + (toHz - fromHz) * t / seconds) / TickRate;
        return std::polar(amplitude, phase);
    };
}

// A tone keyed on and off in dots of 60 ms, offHz from the tone.
std::function<std::complex<double>(std::int64_t)> Keyed(double amplitude, double offHz) {
    return [=](std::int64_t n) {
        const bool down = (n / 60) % 3 != 2;
        const double phase = 2.0 * std::numbers::pi * offHz * static_cast<double>(n) / TickRate;
        return down ? std::polar(amplitude, phase) : std::complex<double>{};
    };
}

// Which ticks the guard marked, each asked Late ticks after it was pushed.
std::vector<bool> Marked(const std::vector<std::complex<double>>& ticks) {
    SweepGuard guard;
    std::vector<bool> marked(ticks.size(), false);
    for (std::size_t n = 0; n < ticks.size(); ++n) {
        guard.Push(ticks[n]);
        const auto asked = static_cast<std::int64_t>(n) - Late;
        if (asked >= 0) marked[static_cast<std::size_t>(asked)] = guard.Crossed(asked);
    }
    return marked;
}

// A carrier swept across the tone, either way, at the rates a hand tunes at
// and at the level of a signal 10 dB over the noise in 500 Hz: the ticks
// about its crossing are marked, for about as long as its phase stays
// within a quarter turn (39 ms either side at 333 Hz a second), placed
// within a few ms of where it crosses, and none far from it.
TEST(SweepGuard, MarksWhereASweptCarrierCrossesTheTone) {
    struct Case {
        double fromHz, toHz, seconds;
        double halfMs;  // the quarter turn's reach either side
    };
    const Case cases[] = {
        {-500.0, 500.0, 3.0, 39.0},
        {500.0, -500.0, 3.0, 39.0},
        {-400.0, 400.0, 1.0, 25.0},
        {300.0, -300.0, 2.0, 41.0},
    };
    for (const Case& c : cases) {
        for (std::uint32_t seed = 1; seed <= 3; ++seed) {
            const std::int64_t start = 1000;
            const auto crossing = static_cast<std::int64_t>(
                static_cast<double>(start) + c.seconds * TickRate * c.fromHz / (c.fromHz - c.toHz));
            const std::vector<bool> marked =
                Marked(Ticks(c.seconds + 2.0, seed, Sweep(std::sqrt(5.0), c.fromHz, c.toHz, c.seconds, start)));
            const auto within = [&](double ms) {
                int count = 0;
                for (auto n = crossing - static_cast<std::int64_t>(ms); n <= crossing + static_cast<std::int64_t>(ms);
                     ++n) {
                    count += marked[static_cast<std::size_t>(n)];
                }
                return count;
            };
            int all = 0;
            for (const bool m : marked) all += m;
            const auto reach = static_cast<int>(c.halfMs);
            const std::string what = std::to_string(c.fromHz) + " to " + std::to_string(c.toHz) + " Hz, seed " +
                                     std::to_string(seed);
            // Of the ticks within half the reach, three in four at least.
            EXPECT_GE(4 * within(0.5 * c.halfMs), 3 * reach) << what;
            EXPECT_EQ(within(3.0 * c.halfMs), all) << what;
            EXPECT_LE(all, 3 * reach) << what;
        }
    }
}

// While the carrier runs within a band about the tone (the level's average
// asks for its own, 1000 Hz over its ticks), asked for where the average
// stands as the ticks come in: about the crossing for as long as the rate
// takes through the band, and nowhere else.
TEST(SweepGuard, TellsWhileASweptCarrierLiesNearTheTone) {
    struct Case {
        double fromHz, toHz, seconds, bandHz;
    };
    const Case cases[] = {
        {-500.0, 500.0, 3.0, 28.0},
        {500.0, -500.0, 3.0, 28.0},
        {-400.0, 400.0, 1.0, 28.0},
        {300.0, -300.0, 2.0, 60.0},
    };
    constexpr std::int64_t Behind = 18;  // half a 36-tick average
    for (const Case& c : cases) {
        const std::int64_t start = 1000;
        const double crossing = static_cast<double>(start) + c.seconds * TickRate * c.fromHz / (c.fromHz - c.toHz);
        const double reach = c.bandHz * c.seconds * TickRate / std::abs(c.toHz - c.fromHz);
        const std::vector<std::complex<double>> ticks =
            Ticks(c.seconds + 2.0, 5, Sweep(std::sqrt(5.0), c.fromHz, c.toHz, c.seconds, start));
        SweepGuard guard;
        int inside = 0, insideNear = 0, outside = 0;
        for (std::size_t n = 0; n < ticks.size(); ++n) {
            guard.Push(ticks[n]);
            const double asked = static_cast<double>(n) - Behind;
            const bool near = guard.Within(asked, c.bandHz);
            if (std::abs(asked - crossing) <= 0.8 * reach) {
                ++inside;
                insideNear += near;
            } else if (std::abs(asked - crossing) > 1.25 * reach) {
                outside += near;
            }
        }
        const std::string what = std::to_string(c.fromHz) + " to " + std::to_string(c.toHz) + " Hz";
        EXPECT_GE(10 * insideNear, 9 * inside) << what;
        EXPECT_EQ(outside, 0) << what;
    }
}

// Either side of the crossing the carrier is notched out of the ticks
// handed back, while a tone at 0 Hz passes: where the carrier runs 20 to
// 200 Hz from the tone, the ticks less the tone hold under half the power
// they came with (the carrier's 5 and the noise's 1), and the tone's mean
// stays within 1 dB of its own.
TEST(SweepGuard, NotchesASweptCarrierOutOfTheTicks) {
    struct Case {
        double fromHz, toHz, seconds;
    };
    for (const Case c : {Case{-500.0, 500.0, 3.0}, Case{500.0, -500.0, 3.0}, Case{-400.0, 400.0, 1.0}}) {
        const std::int64_t start = 1000;
        const auto sweep = Sweep(std::sqrt(5.0), c.fromHz, c.toHz, c.seconds, start);
        const std::vector<std::complex<double>> ticks =
            Ticks(c.seconds + 2.0, 9, [&](std::int64_t n) { return sweep(n) + 1.0; });
        SweepGuard guard;
        double power = 0.0;
        std::complex<double> mean{};
        int counted = 0;
        for (std::size_t n = 0; n < ticks.size(); ++n) {
            const std::complex<double> out = guard.Push(ticks[n]);
            const double t = (static_cast<double>(n) - static_cast<double>(start)) / TickRate;
            const double off = std::abs(c.fromHz + (c.toHz - c.fromHz) * t / c.seconds);
            if (t < 0.0 || t > c.seconds || off < 20.0 || off > 200.0) continue;
            power += std::norm(out - 1.0);
            mean += out;
            ++counted;
        }
        const std::string what = std::to_string(c.fromHz) + " to " + std::to_string(c.toHz) + " Hz";
        ASSERT_GT(counted, 100) << what;
        EXPECT_LT(power / counted, 3.0) << what;
        EXPECT_NEAR(20.0 * std::log10(std::abs(mean) / counted), 0.0, 1.0) << what;
    }
}

// What is no carrier crossing: noise, the keyed tone itself (mistuned a
// little or not), a keyed neighbour beside it, a neighbour's mark and another's
// on the tone's other side, a carrier drifting slowly through, and
// one tuned so slowly that it stays by the tone for longer than the marks
// it would hide.
TEST(SweepGuard, MarksNothingElse) {
    struct Case {
        const char* what;
        std::function<std::complex<double>(std::int64_t)> source;
    };
    const Case cases[] = {
        {"noise", [](std::int64_t) { return std::complex<double>{}; }},
        {"the keyed tone", Keyed(3.0, 0.0)},
        {"the keyed tone 20 Hz off", Keyed(3.0, 20.0)},
        {"a keyed neighbour 100 Hz off", Keyed(3.0, 100.0)},
        {"a strong keyed neighbour 150 Hz off", Keyed(30.0, -150.0)},
        {"a carrier drifting 20 Hz a second", Sweep(3.0, -200.0, 200.0, 20.0, 0)},
        {"a mark 100 Hz above, then one 150 Hz below",
         [above = Sweep(3.0, 100.0, 100.0, 0.1, 10000), below = Sweep(3.0, -150.0, -150.0, 0.1, 10400)](
             std::int64_t n) mutable { return above(n) + below(n); }},
        {"a carrier tuned 150 Hz a second", Sweep(3.0, -450.0, 450.0, 6.0, 0)},
    };
    for (const Case& c : cases) {
        const std::vector<bool> marked = Marked(Ticks(20.0, 7, c.source));
        int all = 0;
        for (const bool m : marked) all += m;
        EXPECT_EQ(all, 0) << c.what;
    }
}

}  // namespace
}  // namespace keylark::adaptive
