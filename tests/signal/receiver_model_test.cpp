#include "signal/receiver_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "signal/morse_signal.h"

namespace keylark {
namespace {

constexpr double Rate = 8000.0;
constexpr double Peak = 16384.0;

double Db(double powerRatio) {
    return 10.0 * std::log10(powerRatio);
}

// The filter's gain for a steady tone, in dB, once its start has died away.
double FilterGainDb(const IfFilterOptions& filter, double hz) {
    ReceiverOptions options;
    options.IfFilter = filter;
    ReceiverModel receiver(options, Peak, 8000, 1);
    double in = 0.0, out = 0.0;
    for (int n = 0; n < 16000; ++n) {
        const double x = Peak * std::sin(2.0 * M_PI * hz * n / Rate);
        const double y = receiver.Process(x);
        if (n >= 8000) {
            in += x * x;
            out += y * y;
        }
    }
    return Db(out / in);
}

TEST(ReceiverModel, IfFilterPassesItsBandAndRejectsTheRest) {
    struct Case {
        IfFilterOptions filter;
        double farBelowHz, farAboveHz;  // well outside the band
        double rejectionDb;             // at least this far down there
    };
    const Case cases[] = {
        {{700, 500, 8}, 225, 1900, 40},    // a CW filter: an octave beyond each edge
        {{700, 250, 8}, 290, 1650, 55},    // a narrow one: steeper against its width
        {{600, 500, 4}, 175, 1700, 19},    // four poles: gentler skirts
        {{1500, 2400, 8}, 100, 3600, 25},  // an SSB filter
        {{800, 400, 6}, 250, 2000, 40},    // an odd prototype order
    };
    for (const Case& c : cases) {
        const IfFilterOptions& f = c.filter;
        const std::string name = std::to_string(f.CentreHz) + "/" + std::to_string(f.WidthHz) +
                                 "/" + std::to_string(f.Poles);
        EXPECT_NEAR(FilterGainDb(f, f.CentreHz), 0.0, 0.1) << name;
        EXPECT_NEAR(FilterGainDb(f, f.CentreHz - f.WidthHz / 2), -3.0, 0.1) << name;
        EXPECT_NEAR(FilterGainDb(f, f.CentreHz + f.WidthHz / 2), -3.0, 0.1) << name;
        EXPECT_LT(FilterGainDb(f, c.farBelowHz), -c.rejectionDb) << name;
        EXPECT_LT(FilterGainDb(f, c.farAboveHz), -c.rejectionDb) << name;
    }
}

TEST(ReceiverModel, FilteredWhiteNoiseKeepsItsDensityInTheBand) {
    // Noise generated at the antenna's full width: what comes out is the
    // 500 Hz band's share (a Butterworth's noise width is 1.026 times its
    // -3 dB width at eight poles).
    ReceiverOptions options;
    options.IfFilter = IfFilterOptions{};
    ReceiverModel receiver(options, Peak, 8000, 1);
    GaussianNoise noise(3);
    double out = 0.0;
    constexpr int Samples = 160000;
    for (int n = 0; n < Samples; ++n) {
        const double y = receiver.Process(1000.0 * noise.Sample());
        out += y * y;
    }
    EXPECT_NEAR(out / Samples / (1000.0 * 1000.0), 1.026 * 500.0 / 4000.0, 0.01);
}

// The AGC's gain in dB through each 10 ms of a strong tone that is keyed for
// two seconds, off for three, and on again, in the IF filter's noise.
std::vector<double> AgcGainDb(double snrDb) {
    ReceiverOptions filterOnly;
    filterOnly.IfFilter = IfFilterOptions{};
    ReceiverOptions withAgc = filterOnly;
    withAgc.Agc = AgcOptions{};
    ReceiverModel filtered(filterOnly, Peak, 8000, 1);
    ReceiverModel received(withAgc, Peak, 8000, 1);
    GaussianNoise noise(5);
    const double deviation = DeviationForSnr(Peak, snrDb, 8000);
    std::vector<double> gainDb;
    double in = 0.0, out = 0.0;
    for (int n = 0; n < 7 * 8000; ++n) {
        const bool keyed = n < 2 * 8000 || n >= 5 * 8000;
        const double x = (keyed ? Peak * std::sin(2.0 * M_PI * 700.0 * n / Rate) : 0.0) +
                         deviation * noise.Sample();
        const double f = filtered.Process(x);
        const double y = received.Process(x);
        in += f * f;
        out += y * y;
        if (n % 80 == 79) {
            gainDb.push_back(Db(out / in));
            in = out = 0.0;
        }
    }
    return gainDb;
}

TEST(ReceiverModel, AgcLowersTheNoiseUnderAStrongSignalAndRaisesItInTheGap) {
    struct Case {
        double snrDb;
        double lowRiseDb, highRiseDb;  // how far the gain comes up once the tone is gone
    };
    for (const Case c : {Case{20, 10, 20}, Case{30, 18, 28}}) {
        const std::vector<double> g = AgcGainDb(c.snrDb);
        const double duringMark = g[150];                 // 1.5 s: the tone's level holds the gain
        EXPECT_NEAR(duringMark, 0.0, 1.5) << c.snrDb;     // the tone is kept at its own peak
        EXPECT_NEAR(g[205], duringMark, 1.0) << c.snrDb;  // 50 ms into the gap: the hang
        double gap = 0.0;  // the gap's last second: the noise holds it
        for (int i = 400; i < 500; ++i) gap += g[static_cast<std::size_t>(i)] / 100.0;
        EXPECT_GT(gap - duringMark, c.lowRiseDb) << c.snrDb;
        EXPECT_LT(gap - duringMark, c.highRiseDb) << c.snrDb;
        // Within a few dots' time of the tone coming back, its gain has fallen back.
        EXPECT_GT(g[500], duringMark + 3.0) << c.snrDb;
        EXPECT_NEAR(g[503], duringMark, 1.5) << c.snrDb;
    }
}

// Everything at once, as keylark-gen would make it.
SignalOptions Received(std::uint32_t seed) {
    SignalOptions options;
    options.SnrDb = 10.0;
    options.Seed = seed;
    options.Receiver.IfFilter = IfFilterOptions{};
    options.Receiver.Agc = AgcOptions{};
    options.Receiver.Crashes = CrashOptions{60.0, 20.0};
    options.Receiver.Sweep = SweepOptions{};
    options.Receiver.Bursts = BurstOptions{0.5, 1.0, 0.0};
    return options;
}

TEST(ReceiverModel, SameSeedGivesTheSameSamples) {
    const std::vector<std::int16_t> first = KeyText("CQ TEST", Received(1));
    EXPECT_EQ(KeyText("CQ TEST", Received(1)), first);
    EXPECT_NE(KeyText("CQ TEST", Received(2)), first);
    // Each effect draws from its own stream: crashes leave the white noise as it was.
    SignalOptions plain = Received(1);
    plain.Receiver = {};
    SignalOptions crashes = plain;
    crashes.Receiver.Crashes = CrashOptions{1e-6, 0.0};  // none in these seconds
    EXPECT_EQ(KeyText("CQ TEST", crashes), KeyText("CQ TEST", plain));
}

TEST(ReceiverModel, CrashesSweepAndBurstsComeWhereTheyAreSet) {
    // Each alone on silence: how much of 20 s it fills, in 10 ms pieces above a whisper.
    auto busyShare = [](const ReceiverOptions& receiver) {
        SignalOptions options;
        options.LeadSeconds = 20.0;
        options.TrailSeconds = 0.0;
        options.Receiver = receiver;
        const std::vector<std::int16_t> s = KeyText("", options);
        std::size_t busy = 0, pieces = 0;
        for (std::size_t at = 0; at + 80 <= s.size(); at += 80, ++pieces) {
            double power = 0.0;
            for (std::size_t i = at; i < at + 80; ++i) power += double(s[i]) * s[i] / 80.0;
            busy += power > 100.0 * 100.0;
        }
        return static_cast<double>(busy) / static_cast<double>(pieces);
    };
    ReceiverOptions crashes, sweep, bursts;
    crashes.Crashes = CrashOptions{60.0, 20.0};  // a crash a second, 2 to 20 ms each
    sweep.Sweep = SweepOptions{2.0, 3.0, 300.0, 1300.0, 0.0, 10.0};  // 2-5 s and 12-15 s
    bursts.Bursts = BurstOptions{1.0, 3.0, 0.0};                     // on a quarter of the time
    EXPECT_GT(busyShare(crashes), 0.01);
    EXPECT_LT(busyShare(crashes), 0.1);
    EXPECT_NEAR(busyShare(sweep), 6.0 / 20.0, 0.01);
    EXPECT_GT(busyShare(bursts), 0.1);
    EXPECT_LT(busyShare(bursts), 0.45);
}

TEST(ReceiverModel, RefusesOptionsItCannotUse) {
    auto refused = [](auto change) {
        ReceiverOptions options;
        change(options);
        return *ReceiverOptionsFault(options, 8000) != '\0';
    };
    EXPECT_FALSE(refused([](ReceiverOptions& o) { o.IfFilter = IfFilterOptions{}; }));
    EXPECT_TRUE(refused([](ReceiverOptions& o) { o.IfFilter = IfFilterOptions{200, 500, 8}; }));
    EXPECT_TRUE(refused([](ReceiverOptions& o) { o.IfFilter = IfFilterOptions{3900, 500, 8}; }));
    EXPECT_TRUE(refused([](ReceiverOptions& o) { o.IfFilter = IfFilterOptions{700, 500, 7}; }));
    EXPECT_TRUE(refused([](ReceiverOptions& o) { o.IfFilter = IfFilterOptions{NAN, 500, 8}; }));
    EXPECT_TRUE(refused([](ReceiverOptions& o) { o.Agc = AgcOptions{2, INFINITY, 200, 60}; }));
    EXPECT_TRUE(refused([](ReceiverOptions& o) { o.Crashes = CrashOptions{-1, 20}; }));
    EXPECT_TRUE(refused([](ReceiverOptions& o) { o.Sweep = SweepOptions{0, 3, 300, 5000, 0, 0}; }));
    EXPECT_TRUE(refused([](ReceiverOptions& o) { o.Sweep = SweepOptions{0, 3, 300, 900, 0, 2}; }));
    EXPECT_TRUE(refused([](ReceiverOptions& o) { o.Bursts = BurstOptions{0, 1, 0}; }));
    SignalOptions options;
    options.Receiver.IfFilter = IfFilterOptions{700, 500, 14};
    EXPECT_THROW(KeyText("E", options), std::invalid_argument);
}

}  // namespace
}  // namespace keylark
