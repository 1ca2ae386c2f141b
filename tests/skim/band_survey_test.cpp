#include "skim/band_survey.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "signal/band_signal.h"
#include "signal/gaussian_noise.h"
#include "signal/morse_signal.h"

namespace keylark::skim {
namespace {

constexpr int Rate = 8000;

struct Found {
    int Hops = 0;
    std::vector<double> PeaksHz;  // every peak of every hop
    // When the watched frequency's bin was first and last keyed (seconds).
    double FirstKeyed = -1.0, LastKeyed = -1.0;
};

Found SurveySamples(const std::vector<std::complex<float>>& samples, int rate, double watchHz = 0.0) {
    BandSurvey survey(rate, false);
    Found found;
    const std::size_t watched = survey.BinOf(watchHz);
    for (std::size_t n = 0; n < samples.size(); ++n) {
        if (!survey.Push(samples[n])) continue;
        ++found.Hops;
        for (const SignalPeak& p : survey.Peaks()) found.PeaksHz.push_back(p.FrequencyHz);
        if (watchHz > 0.0 && survey.Keyed(watched)) {
            const double t = static_cast<double>(n) / rate;
            if (found.FirstKeyed < 0.0) found.FirstKeyed = t;
            found.LastKeyed = t;
        }
    }
    return found;
}

// Runs the survey over seconds of the band; crashes adds a burst of loud
// noise of 20 ms every 0.3 s.
Found Survey(const std::vector<KeyedSignal>& keyed, const std::vector<UnkeyedTone>& tones, double seconds,
             double passbandLow = 0.0, double passbandHigh = 0.0, bool crashes = false) {
    BandOptions options;
    options.SampleRate = Rate;
    options.PassbandLowHz = passbandLow;
    options.PassbandHighHz = passbandHigh;
    BandSignal band(options, keyed, tones);
    std::vector<std::complex<float>> samples(static_cast<std::size_t>(seconds * Rate));
    band.Render(samples);
    if (crashes) {
        GaussianNoise noise(9);
        for (std::size_t n = 0; n < samples.size(); ++n) {
            if (n % (Rate * 3 / 10) < Rate / 50) samples[n] += static_cast<float>(20000.0 * noise.Sample());
        }
    }
    return SurveySamples(samples, Rate);
}

KeyedSignal Keyed(double hz, double snrDb) {
    KeyedSignal s;
    s.FrequencyHz = hz;
    s.SnrDb = snrDb;
    s.StartSeconds = 0.5;
    s.Text = "CQ TEST K1ABC K1ABC CQ TEST K1ABC";
    return s;
}

TEST(BandSurvey, FindsAKeyedSignalWhereItIs) {
    for (const double snr : {3.0, 20.0}) {
        const Found f = Survey({Keyed(1234.0, snr)}, {}, 8.0);
        ASSERT_FALSE(f.PeaksHz.empty()) << snr;
        for (const double hz : f.PeaksHz) EXPECT_NEAR(hz, 1234.0, 6.0) << snr;
    }
}

// Nothing that is not keyed is ever a signal.
TEST(BandSurvey, FindsNothingWhereNothingIsKeyed) {
    UnkeyedTone carrier;
    carrier.FrequencyHz = 1500.0;
    carrier.SnrDb = 25.0;
    UnkeyedTone sweep;
    sweep.FrequencyHz = 400.0;
    sweep.ToHz = 3000.0;
    sweep.SweepSeconds = 3.0;
    sweep.SnrDb = 25.0;
    struct Case {
        const char* What;
        std::vector<UnkeyedTone> Tones;
        double Low, High;
        bool Crashes;
    };
    const std::vector<Case> cases = {
        {"white noise", {}, 0.0, 0.0, false},
        {"a receiver's passband of noise", {}, 300.0, 2700.0, false},
        {"a CW filter's 500 Hz passband of noise", {}, 350.0, 850.0, false},
        {"a steady carrier", {carrier}, 300.0, 2700.0, false},
        {"a sweep", {sweep}, 0.0, 0.0, false},
        {"crashes", {}, 300.0, 2700.0, true},
    };
    for (const Case& c : cases) {
        const Found f = Survey({}, c.Tones, 20.0, c.Low, c.High, c.Crashes);
        EXPECT_GT(f.Hops, 100) << c.What;
        EXPECT_THAT(f.PeaksHz, testing::IsEmpty()) << c.What;
    }
}

// A strong signal's keying splatters 50 to 100 Hz to either side; that is
// never a second signal, but a real one there is.
TEST(BandSurvey, TellsSplatterFromANeighbour) {
    const Found alone = Survey({Keyed(1000.0, 30.0)}, {}, 8.0);
    for (const double hz : alone.PeaksHz) EXPECT_NEAR(hz, 1000.0, 6.0);
    KeyedSignal neighbour = Keyed(1070.0, 25.0);
    neighbour.Text = "TEST DL1XYZ DL1XYZ TEST DL1XYZ";
    neighbour.WordsPerMinute = 26.0;
    const Found both = Survey({Keyed(1000.0, 30.0), neighbour}, {}, 8.0);
    EXPECT_THAT(both.PeaksHz, testing::Contains(testing::DoubleNear(1070.0, 6.0)));
}

// The survey's times are seconds at every rate, though its hop is 32 ms at
// 8 and 16 kHz and 21.3 ms at 48 kHz: a signal is keyed from and until the
// same moments at each. Its marks stand apart in every window (the window is
// 128 ms long at 8 kHz, 85 ms at 48 kHz).
TEST(BandSurvey, KeepsItsTimesAtEveryRate) {
    std::vector<Found> found;
    for (const int rate : {8000, 16000, 48000}) {
        SignalOptions options;
        options.SampleRate = rate;
        options.SnrDb = 20.0;
        options.ToneHz = 1000.0;
        options.TrailSeconds = 4.0;
        const std::vector<std::int16_t> pcm = KeyText("T T T T T T T T", options);
        std::vector<std::complex<float>> samples(pcm.begin(), pcm.end());
        found.push_back(SurveySamples(samples, rate, 1000.0));
        ASSERT_GT(found.back().FirstKeyed, 0.0) << rate;
    }
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_NEAR(found[i].FirstKeyed, found[2].FirstKeyed, 0.07) << i;
        EXPECT_NEAR(found[i].LastKeyed, found[2].LastKeyed, 0.07) << i;
    }
}

// A receiver that gates its audio, or a generated file without noise: the
// signal over digital silence is found as over noise.
TEST(BandSurvey, FindsASignalOverDigitalSilence) {
    for (const int rate : {8000, 48000}) {
        SignalOptions options;
        options.SampleRate = rate;
        options.WordsPerMinute = 30.0;
        const std::vector<std::int16_t> pcm = KeyText("CQ CQ DE 3Y0J 3Y0J K", options);
        const Found f = SurveySamples(std::vector<std::complex<float>>(pcm.begin(), pcm.end()), rate);
        ASSERT_THAT(f.PeaksHz, testing::Not(testing::IsEmpty())) << rate;
        for (const double hz : f.PeaksHz) EXPECT_NEAR(hz, 700.0, 6.0) << rate;
    }
}

}  // namespace
}  // namespace keylark::skim
