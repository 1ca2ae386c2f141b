#include "skim/skimmer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "signal/band_signal.h"
#include "signal/morse_signal.h"
#include "signal/receiver_model.h"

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
    // The text format's lines.
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        for (const Recorded& e : Events) {
            if (e.Kind == SkimEventKind::Line) lines.push_back(e.Text);
        }
        return lines;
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
    // Real audio through a receiver, its levels relative to a 20 dB tone's peak.
    std::optional<ReceiverOptions> Receiver;
};

Recorder SkimSamples(std::span<const std::complex<float>> samples, int rate, bool iq, int threads = 1,
                     std::size_t chunk = 4000, std::size_t maxChannels = 0) {
    Recorder recorder;
    SkimSettings settings;
    settings.SampleRate = rate;
    settings.Iq = iq;
    settings.Threads = threads;
    settings.MaxChannels = maxChannels;
    Skimmer skimmer(settings, recorder);
    for (std::size_t done = 0; done < samples.size(); done += chunk) {
        skimmer.Feed(samples.subspan(done, std::min(chunk, samples.size() - done)));
    }
    skimmer.Flush();
    return recorder;
}

Recorder Skim(const Band& band, int threads = 1, std::size_t chunk = 4000, std::size_t maxChannels = 0) {
    BandOptions options;
    options.SampleRate = band.Rate;
    options.Iq = band.Iq;
    options.PassbandLowHz = band.PassbandLow;
    options.PassbandHighHz = band.PassbandHigh;
    BandSignal signal(options, band.Signals, band.Tones);
    std::vector<std::complex<float>> samples(static_cast<std::size_t>(band.Seconds * band.Rate));
    signal.Render(samples);
    if (band.Receiver) {
        const double tonePeak = std::sqrt(2.0 * 100.0 * options.NoiseRms * options.NoiseRms * 500.0 / (0.5 * band.Rate));
        ReceiverModel receiver(*band.Receiver, tonePeak, band.Rate, 5);
        for (auto& v : samples) v = {static_cast<float>(receiver.Process(v.real())), 0.0f};
    }
    return SkimSamples(samples, band.Rate, band.Iq, threads, chunk, maxChannels);
}

// A CW receiver: its 500 Hz filter, AGC and static crashes.
ReceiverOptions CwReceiver() {
    ReceiverOptions r;
    r.IfFilter = IfFilterOptions{600.0, 500.0, 8};
    r.Agc = AgcOptions{};
    r.Crashes = CrashOptions{};
    return r;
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

// A station is found only once it has keyed for a while (over two seconds
// at 12 WPM), and its channel then decodes it from its first mark: at any
// speed, its first character is printed whole.
TEST(Skimmer, CopiesAStationFromItsFirstMark) {
    for (const double wpm : {12.0, 16.0, 20.0, 25.0}) {
        Band band;
        band.Seconds = 16.0;
        band.Signals = {Signal(1000.0, wpm, 15.0, 1.0, "CQ TEST K1ABC")};
        EXPECT_THAT(Skim(band).TextNear(1000.0), testing::StartsWith("CQ TEST K1ABC")) << wpm << " WPM";
    }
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

// A CW receiver's passband of noise, pumped by its AGC and its crashes, is
// keyed-looking noise in every channel in it: none prints. A station in
// that passband is copied, and no channel but its own prints anything.
TEST(Skimmer, PrintsOnlyWhatStandsClearOfAReceiversNoise) {
    Band noise;
    noise.Seconds = 60.0;
    noise.Receiver = CwReceiver();
    EXPECT_THAT(Skim(noise).Events, testing::IsEmpty());

    Band station = noise;
    station.Seconds = 30.0;
    station.Signals = {Signal(650.0, 22.0, 25.0, 1.0, "CQ TEST K1ABC K1ABC CQ TEST K1ABC K1ABC TEST")};
    const Recorder r = Skim(station);
    EXPECT_THAT(r.TextNear(650.0), HasSubstr("TEST K1ABC K1ABC CQ TEST K1ABC K1ABC"));
    for (const Recorded& e : r.Events) {
        if (e.Kind == SkimEventKind::Text) {
            EXPECT_NEAR(e.FrequencyHz, 650.0, 25.0) << e.Text;
        }
    }
}

// The text format's lines: a station's over whole on one line, never cut
// inside a word, here at 30 WPM over digital silence (a receiver that gates
// its audio), its next over on a line of its own.
TEST(Skimmer, PrintsEachOverOnALineOfWholeWords) {
    SignalOptions options;
    options.WordsPerMinute = 30.0;
    options.TrailSeconds = 5.0;
    std::vector<std::int16_t> pcm = KeyText("CQ CQ DE 3Y0J 3Y0J K", options);
    const std::vector<std::int16_t> next = KeyText("3Y0J DE K1ABC 5NN TU", options);
    pcm.insert(pcm.end(), next.begin(), next.end());
    const std::vector<std::complex<float>> samples(pcm.begin(), pcm.end());
    const Recorder r = SkimSamples(samples, 8000, false);
    EXPECT_THAT(r.Lines(), testing::ElementsAre("CQ CQ DE 3Y0J 3Y0J K", "3Y0J DE K1ABC 5NN TU"));
    // The stretches carry the same text, sooner.
    EXPECT_EQ(r.TextNear(700.0), "CQ CQ DE 3Y0J 3Y0J K 3Y0J DE K1ABC 5NN TU ");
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

// The pool has a channel for every 41 Hz of the band, the closest a new
// signal gets a channel of its own, all made at the start; a cap makes it
// smaller, never larger.
TEST(Skimmer, PoolHoldsTheWholeBand) {
    struct Case {
        int Rate;
        bool Iq;
        std::size_t Channels;  // the band's width over 41 Hz, rounded up
    };
    const std::vector<Case> cases = {
        {8000, false, 98},     // 513 bins of 7.8 Hz
        {48000, false, 586},   // 2049 bins of 11.7 Hz
        {192000, true, 4683},  // 16384 bins of 11.7 Hz
    };
    Recorder r;
    for (const Case& c : cases) {
        SkimSettings s;
        s.SampleRate = c.Rate;
        s.Iq = c.Iq;
        EXPECT_EQ(Skimmer(s, r).PoolChannels(), c.Channels) << c.Rate;
        s.MaxChannels = 50;
        EXPECT_EQ(Skimmer(s, r).PoolChannels(), 50U) << c.Rate;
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

// Settings it cannot use are the caller's mistake, told apart from a fault
// inside (std::invalid_argument) by their own error.
TEST(Skimmer, RefusesSettingsItCannotUse) {
    struct Case {
        void (*Spoil)(SkimSettings&);
        const char* Message;
    };
    const Case cases[] = {
        {[](SkimSettings& s) { s.SampleRate = 44100; }, "cannot skim at 44100 Hz"},
        {[](SkimSettings& s) { s.SampleRate = 0; }, "cannot skim at 0 Hz"},
        {[](SkimSettings& s) { s.Threads = 0; }, "cannot skim on 0 threads"},
        {[](SkimSettings& s) { s.Threads = 65; }, "cannot skim on 65 threads"},
        {[](SkimSettings& s) { s.RespotSeconds = -1.0; }, "spotted again"},
        {[](SkimSettings& s) { s.RespotSeconds = std::nan(""); }, "spotted again"},
    };
    for (const Case& c : cases) {
        SkimSettings s;
        c.Spoil(s);
        Recorder r;
        try {
            Skimmer skimmer(s, r);
            ADD_FAILURE() << c.Message;
        } catch (const SettingsError& e) {
            EXPECT_THAT(e.what(), testing::HasSubstr(c.Message));
        }
    }
}

}  // namespace
}  // namespace keylark::skim
