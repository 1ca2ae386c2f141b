#include "skim/skimmer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tools/band_signal.h"

namespace keylark::skim {
namespace {

using testing::HasSubstr;

struct Recorded {
    SkimEventKind Kind;
    int Channel;
    double TimeSeconds;
    double FrequencyHz;
    std::string Text;
    std::string Context;

    bool operator==(const Recorded&) const = default;
};

class Recorder : public SkimEventSink {
  public:
    void OnEvent(const SkimEvent& e) override {
        Events.push_back({e.Kind, e.Channel, e.TimeSeconds, e.FrequencyHz, std::string(e.Text), std::string(e.Context)});
    }
    // The text of every channel within 25 Hz of the frequency, run together.
    std::string TextNear(double hz) const {
        std::string text;
        for (const Recorded& e : Events) {
            if (e.Kind == SkimEventKind::Text && std::abs(e.FrequencyHz - hz) < 25.0) text += e.Text;
        }
        return text;
    }
    std::vector<std::string> Spots() const {
        std::vector<std::string> spots;
        for (const Recorded& e : Events) {
            if (e.Kind == SkimEventKind::Spot) spots.push_back(e.Text + " " + e.Context);
        }
        return spots;
    }
    std::vector<Recorded> Events;
};

struct Band {
    int Rate = 8000;
    bool Iq = false;
    double Seconds = 20.0;
    std::vector<KeyedSignal> Signals;
    std::vector<UnkeyedTone> Tones;
    double PassbandLow = 0.0, PassbandHigh = 0.0;
};

Recorder Skim(const Band& band, int threads = 1, std::size_t chunk = 4000, std::size_t maxChannels = 0) {
    BandOptions options;
    options.SampleRate = band.Rate;
    options.Iq = band.Iq;
    options.PassbandLowHz = band.PassbandLow;
    options.PassbandHighHz = band.PassbandHigh;
    BandSignal signal(options, band.Signals, band.Tones);
    std::vector<std::complex<float>> samples(static_cast<std::size_t>(band.Seconds * band.Rate));
    signal.Render(samples);
    Recorder recorder;
    SkimSettings settings;
    settings.SampleRate = band.Rate;
    settings.Iq = band.Iq;
    settings.Threads = threads;
    settings.MaxChannels = maxChannels;
    Skimmer skimmer(settings, recorder);
    for (std::size_t done = 0; done < samples.size(); done += chunk) {
        skimmer.Feed(std::span(samples).subspan(done, std::min(chunk, samples.size() - done)));
    }
    skimmer.Flush();
    return recorder;
}

KeyedSignal Signal(double hz, double wpm, double snrDb, double start, std::string text) {
    KeyedSignal s;
    s.FrequencyHz = hz;
    s.WordsPerMinute = wpm;
    s.SnrDb = snrDb;
    s.StartSeconds = start;
    s.Text = std::move(text);
    s.Jitter = 0.05;
    return s;
}

// A receiver's 3 kHz passband with five stations calling at once, each at
// its own speed and strength, starting at different times.
TEST(Skimmer, CopiesEveryStationInAPassband) {
    Band band;
    band.Seconds = 26.0;
    band.PassbandLow = 200.0;
    band.PassbandHigh = 3200.0;
    band.Signals = {
        Signal(520.0, 16.0, 12.0, 0.5, "CQ TEST K1ABC K1ABC"),
        Signal(910.0, 22.0, 20.0, 2.0, "CQ CQ DE DL1XYZ DL1XYZ K"),
        Signal(1480.0, 28.0, 15.0, 1.0, "TEST G4ABC/P G4ABC/P TEST G4ABC/P"),
        Signal(2150.0, 35.0, 25.0, 4.0, "CQ 9A1AA 9A1AA TEST 9A1AA 9A1AA"),
        Signal(2790.0, 20.0, 10.0, 3.0, "K2XYZ DE JA1ABC JA1ABC 5NN 15 K"),
    };
    const Recorder r = Skim(band);
    EXPECT_THAT(r.TextNear(520.0), HasSubstr("TEST K1ABC K1ABC"));
    EXPECT_THAT(r.TextNear(910.0), HasSubstr("DE DL1XYZ DL1XYZ K"));
    EXPECT_THAT(r.TextNear(1480.0), HasSubstr("G4ABC/P G4ABC/P TEST G4ABC/P"));
    EXPECT_THAT(r.TextNear(2150.0), HasSubstr("9A1AA TEST 9A1AA 9A1AA"));
    EXPECT_THAT(r.TextNear(2790.0), HasSubstr("DE JA1ABC JA1ABC 5NN 15 K"));
    EXPECT_THAT(r.Spots(), testing::UnorderedElementsAre("K1ABC CQ", "DL1XYZ DE", "G4ABC/P CQ", "9A1AA CQ",
                                                          "JA1ABC DE"));
}

// Two stations 50 Hz apart at 20 WPM, one 10 dB under the other: both copied.
TEST(Skimmer, SeparatesStationsFiftyHertzApart) {
    Band band;
    band.Signals = {
        Signal(1000.0, 20.0, 25.0, 0.5, "CQ TEST W1AW W1AW CQ TEST W1AW"),
        Signal(1050.0, 20.0, 15.0, 1.2, "CQ CQ DE OH2BH OH2BH OH2BH K"),
    };
    const Recorder r = Skim(band);
    EXPECT_THAT(r.TextNear(1000.0), HasSubstr("W1AW W1AW CQ TEST W1AW"));
    // The weaker one's first characters may suffer while its level is learnt.
    EXPECT_THAT(r.TextNear(1050.0), HasSubstr("H2BH OH2BH OH2BH K"));
    EXPECT_THAT(r.Spots(), testing::UnorderedElementsAre("W1AW CQ", "OH2BH DE")) << r.TextNear(1050.0);
}

// I/Q: stations on both sides of the centre, each at its own offset.
TEST(Skimmer, HearsBothSidesOfAnIqBand) {
    Band band;
    band.Rate = 48000;
    band.Iq = true;
    band.Seconds = 12.0;
    band.Signals = {
        Signal(-7250.0, 24.0, 15.0, 0.5, "CQ TEST K1ABC K1ABC"),
        Signal(5130.0, 24.0, 15.0, 0.5, "CQ TEST K2XYZ K2XYZ"),
    };
    const Recorder r = Skim(band);
    EXPECT_THAT(r.TextNear(-7250.0), HasSubstr("TEST K1ABC K1ABC"));
    EXPECT_THAT(r.TextNear(5130.0), HasSubstr("TEST K2XYZ K2XYZ"));
    EXPECT_THAT(r.Spots(), testing::UnorderedElementsAre("K1ABC CQ", "K2XYZ CQ"));
}

// Receiver noise, a carrier and a sweep: nothing at all is reported.
TEST(Skimmer, ReportsNothingWithoutKeying) {
    Band band;
    band.Seconds = 30.0;
    band.PassbandLow = 300.0;
    band.PassbandHigh = 2700.0;
    UnkeyedTone carrier;
    carrier.FrequencyHz = 1200.0;
    carrier.SnrDb = 20.0;
    UnkeyedTone sweep;
    sweep.FrequencyHz = 400.0;
    sweep.ToHz = 2600.0;
    sweep.SweepSeconds = 5.0;
    sweep.SnrDb = 20.0;
    band.Tones = {carrier, sweep};
    EXPECT_THAT(Skim(band).Events, testing::IsEmpty());
}

// A station that stops is retired after its silence, before the input ends;
// one that comes back later gets a channel again.
TEST(Skimmer, RetiresAChannelAfterSilence) {
    Band band;
    band.Seconds = 30.0;
    band.Signals = {Signal(800.0, 25.0, 20.0, 0.5, "CQ TEST K1ABC K1ABC"),
                    Signal(800.0, 25.0, 20.0, 22.0, "TEST K1ABC")};
    const Recorder r = Skim(band);
    std::vector<double> lost, found;
    for (const Recorded& e : r.Events) {
        if (e.Kind == SkimEventKind::SignalLost) lost.push_back(e.TimeSeconds);
        if (e.Kind == SkimEventKind::SignalFound) found.push_back(e.TimeSeconds);
    }
    ASSERT_EQ(lost.size(), 2u);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_LT(lost[0], 21.0);
    EXPECT_GT(found[1], 21.0);
}

// Threads and the size of the pieces fed change nothing that is reported.
TEST(Skimmer, SameEventsOnAnyThreadsAndPieces) {
    Band band;
    band.Seconds = 12.0;
    band.Signals = {Signal(700.0, 20.0, 15.0, 0.5, "CQ TEST K1ABC K1ABC"),
                    Signal(1300.0, 30.0, 10.0, 1.0, "TEST DL1XYZ DL1XYZ"),
                    Signal(2100.0, 25.0, 20.0, 1.5, "CQ DE G4ABC G4ABC K")};
    const Recorder one = Skim(band, 1, 4000);
    const Recorder three = Skim(band, 3, 37);
    EXPECT_FALSE(one.Events.empty());
    EXPECT_EQ(one.Events, three.Events);
}

// The pool has a channel for every 3.5 survey bins of the band (about 41 Hz,
// 27 Hz at 8 kHz), all made at the start; a cap makes it smaller, never larger.
TEST(Skimmer, PoolHoldsTheWholeBand) {
    struct Case {
        int Rate;
        bool Iq;
        std::size_t Channels;  // the band's width over 3.5 bins, rounded up
    };
    const std::vector<Case> cases = {
        {8000, false, 147},    // 513 bins of 7.8 Hz
        {48000, false, 586},   // 2049 bins of 11.7 Hz
        {192000, true, 4682},  // 16384 bins of 11.7 Hz
    };
    Recorder r;
    for (const Case& c : cases) {
        SkimSettings s;
        s.SampleRate = c.Rate;
        s.Iq = c.Iq;
        EXPECT_EQ(Skimmer(s, r).PoolChannels(), c.Channels) << c.Rate;
        s.MaxChannels = 100;
        EXPECT_EQ(Skimmer(s, r).PoolChannels(), 100U) << c.Rate;
        s.MaxChannels = 100000;
        EXPECT_EQ(Skimmer(s, r).PoolChannels(), c.Channels) << c.Rate;
    }
}

// With every channel busy, a new signal waits for one: one channel decodes
// the first station found and nothing of the second.
TEST(Skimmer, ACappedPoolDecodesNoMoreSignalsThanItHolds) {
    Band band;
    band.Seconds = 10.0;
    band.Signals = {Signal(700.0, 25.0, 20.0, 0.5, "CQ TEST K1ABC K1ABC TEST K1ABC"),
                    Signal(1500.0, 25.0, 20.0, 3.0, "CQ TEST K2XYZ K2XYZ")};
    EXPECT_THAT(Skim(band).TextNear(1500.0), HasSubstr("K2XYZ"));
    const Recorder capped = Skim(band, 1, 4000, 1);
    EXPECT_THAT(capped.TextNear(700.0), HasSubstr("K1ABC K1ABC"));
    EXPECT_EQ(capped.TextNear(1500.0), "");
}

TEST(Skimmer, RefusesSettingsItCannotUse) {
    Recorder r;
    SkimSettings s;
    s.SampleRate = 44100;
    EXPECT_THROW(Skimmer(s, r), std::invalid_argument);
    s.SampleRate = 48000;
    s.Threads = 0;
    EXPECT_THROW(Skimmer(s, r), std::invalid_argument);
}

}  // namespace
}  // namespace keylark::skim
