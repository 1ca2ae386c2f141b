// keylark-skim's accuracy on generated bands (make skim-accuracy): a 3 kHz
// receiver passband with 10 stations, 48 kHz of real audio with 50, 192 kHz
// of I/Q with 200, each station at its own frequency (60 Hz apart at the
// least), speed (12-40 WPM) and S/N (0-30 dB in 500 Hz), fading, sent by
// hand, starting and stopping at random, in contest and ordinary traffic; and
// an hour of receiver noise with carriers and sweeps and no keying. Prints
// the per-station CER by S/N beside the single-signal engine's on the same
// station alone, the recall and precision of the spots, false spots an hour
// and the delay to printing; with --real-audio FOLDER, the development set's
// rows; and writes them to the file given; with a second file, the 3 kHz
// band's waterfall picture. Then a whole contest band: 1000
// stations in 192 kHz of I/Q 100 Hz apart or more, 1000 crowded to 50 Hz,
// and pairs of stations 50 Hz apart, one 20 dB stronger. --jobs N runs the
// bands side by side on N threads (each band's figures are the same).
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/accuracy/engines.h"
#include "bench/accuracy/scoring.h"
#include "bench/skim_accuracy/real_audio_rows.h"
#include "bench/skim_accuracy/traffic.h"
#include "signal/band_signal.h"
#include "signal/morse_signal.h"
#include "signal/receiver_model.h"
#include "skim/callsign.h"
#include "skim/skimmer.h"
#include "skim/spot_filter.h"
#include "waterfall/waterfall_image.h"

namespace {

using namespace keylark;
using skim_accuracy::RandomCall;
using skim_accuracy::StationTraffic;

// Stations at this distance or more are Clear, those from CrowdedHz up to it are Crowded, and
// nearer ones are neither, so they count only in the columns for all stations.
constexpr double NeighbourClearHz = 100.0;
constexpr double CrowdedHz = 50.0;
constexpr double SameSignalHz = 25.0;  // a channel's text counts for a station this close
// Wider than SameSignalHz because the call has to match as well, which keeps out a neighbour's
// spot that lies within the range but bears another call.
constexpr double SpotMatchHz = 60.0;
// A character keyed this close to the end may not be printed yet.
constexpr double EndMarginSeconds = 2.0;

// main fills these by position, so a field put in the middle shifts the values of every plan. With
// PairHz above 0, Stations counts both halves: 200 stations are 100 pairs, and MinSpacingHz then
// holds only between the pairs' first stations.
struct BandPlan {
    const char* Name;
    int Rate;
    bool Iq;
    int Stations;
    double LowHz, HighHz;  // where the stations are
    double Seconds;
    double PassbandLow = 0.0, PassbandHigh = 0.0;
    double MinSpacingHz = 60.0;
    // Stations in pairs this far apart, the second this much stronger (0: none).
    double PairHz = 0.0, PairStrongerDb = 0.0;
    // Covers the weaker stations of pairs too. The two bands of 1000 turn it off, which saves a
    // decoder run per clear station, and no table shows the engine's figure for them.
    bool EngineAlone = true;  // the clear stations decoded alone as well
};

// Text is a copy of its own, because the events are read long after OnEvent has returned.
// TimeSeconds is the skimmer's time for the event, which Replay goes by, while DelayOf and the
// waterfall use EmittedSeconds.
struct Event {
    skim::SkimEventKind Kind;
    double FrequencyHz;
    double EmittedSeconds;  // input fed when it came out
    std::string Text;
    int Channel = 0;
    double TimeSeconds = 0.0;
};

class Collector : public skim::SkimEventSink {
  public:
    void OnEvent(const skim::SkimEvent& e) override {
        Events.push_back({e.Kind, e.FrequencyHz, FedSeconds, std::string(e.Text), e.Channel, e.TimeSeconds});
    }
    std::vector<Event> Events;
    // Skim moves this on as it feeds; NoiseSpots leaves it at 0, since it only counts events by
    // kind.
    double FedSeconds = 0.0;
};

// The ways a call may earn a spot, each replayed over every channel's text:
// CQ, TEST or DE alone, each of the rules added to that alone, and all
// three (the skimmer's own).
struct RuleSet {
    const char* Name;
    skim::SpotRules Rules;
};
// The order is that of the rows in RulesTable and the index into SpottedBy, SpotsBy and RightBy,
// whose lengths follow from this array. Replay applies one set at a time to the same events, so
// the sets differ in their rules and not in the decoding.
const std::array<RuleSet, 5> RuleSets{{
    {"a copy after CQ, TEST or DE that repeats one heard before", {false, false, false}},
    {"and after CQ or TEST one letter off", {true, false, false}},
    {"and after TU", {false, true, false}},
    {"and a call split in two by a gap, run together", {false, false, true}},
    {"all three (the skimmer's own)", {true, true, true}},
}};

struct StationResult {
    double SnrDb;
    bool Clear;  // neighbours at least 100 Hz away
    bool Crowded = false;  // a neighbour 50-100 Hz away
    bool Weaker = false;   // the weaker of a pair
    // Edits and characters are kept apart so that a bucket is summed before it is divided: 1 edit
    // in 10 and 1 in 90 make 2 %, where the mean of the two rates would be 5.6 %.
    double SkimErrors = 0, SkimLength = 0;
    // Both stay 0 when the engine wasn't run for the station, so it then adds nothing to the
    // engine's CER.
    double EngineErrors = 0, EngineLength = 0;
    bool Spotted = false;
    std::array<bool, RuleSets.size()> SpottedBy{};
};

// Each band's job fills a Totals of its own, so RunBand needs no lock; main adds up today's bands
// after the threads have joined.
struct Totals {
    std::vector<StationResult> Stations;
    int Spots = 0, RightSpots = 0;
    std::array<int, RuleSets.size()> SpotsBy{}, RightBy{};
};

struct ReplayedSpot {
    std::string Call;
    double FrequencyHz;
};

// Each channel's text run together, its words through a callsign watch with
// the rules, the calls it would post once per call and frequency.
std::vector<ReplayedSpot> Replay(const std::vector<Event>& events, const skim::SpotRules& rules) {
    // The events of different channels are interleaved, so the channels are listed first, in the
    // order they first print, and each is then walked on its own. Otherwise words of two stations
    // would run into each other.
    std::vector<int> channels;
    for (const Event& e : events) {
        if (e.Kind == skim::SkimEventKind::Text && std::find(channels.begin(), channels.end(), e.Channel) == channels.end()) {
            channels.push_back(e.Channel);
        }
    }
    std::vector<ReplayedSpot> spots;
    // Shared by the channels, so a call that two of them copied on the same signal isn't counted
    // twice; 600 s are the 10 minutes RulesTable states.
    skim::SpotFilter filter(600.0);
    for (const int channel : channels) {
        skim::CallsignWatch watch(rules);
        skim::Word word;
        bool tooLong = false;
        auto endWord = [&](const Event& e) {
            // Two blanks in a row give an empty word, which is dropped here, as is one that didn't
            // fit. Both word and flag are reset afterwards in either case.
            if (word.Length > 0 && !tooLong) {
                // Ticks are milliseconds of the event that ended the word: 12.5 s gives 12500.
                word.Tick = static_cast<std::int64_t>(e.TimeSeconds * 1000.0);
                if (const auto heard = watch.OnWord(word)) {
                    const std::string call(heard->Call.View());
                    if (filter.Admit(call, e.FrequencyHz, e.TimeSeconds)) spots.push_back({call, e.FrequencyHz});
                }
            }
            word = skim::Word{};
            tooLong = false;
        };
        const Event* last = nullptr;
        for (const Event& e : events) {
            if (e.Kind != skim::SkimEventKind::Text || e.Channel != channel) continue;
            for (const char c : e.Text) {
                if (c == ' ') {
                    endWord(e);
                } else {
                    // Once a character doesn't fit, the flag stays up until the next blank, so the
                    // watch never sees the cut-off start of a long run as if it were a word.
                    tooLong = !word.Append(c) || tooLong;
                }
            }
            last = &e;
        }
        // The last word has no blank after it and would otherwise never reach the watch.
        if (last != nullptr) endWord(*last);
    }
    return spots;
}

// Random places MinSpacingHz apart at the least; in pairs, the pairs' first
// stations that far apart and the second PairHz above or below the first.
std::vector<double> Frequencies(const BandPlan& plan, std::mt19937& random) {
    std::vector<double> f;
    std::uniform_real_distribution<double> where(plan.LowHz, plan.HighHz);
    const int places = plan.PairHz > 0.0 ? plan.Stations / 2 : plan.Stations;
    // A draw too near an earlier one is thrown away and drawn again, so a plan has to leave room
    // or this never ends. 1000 stations 100 Hz apart take up at least 99.9 kHz of their 190 kHz.
    while (static_cast<int>(f.size()) < places) {
        const double hz = where(random);
        if (std::none_of(f.begin(), f.end(), [&](double g) { return std::abs(g - hz) < plan.MinSpacingHz; })) {
            f.push_back(hz);
        }
    }
    if (plan.PairHz > 0.0) {
        // The second stations go behind all the first ones: with 100 pairs, station 130 is the
        // partner of station 30. RunBand relies on this order for the S/N and for Weaker. A second
        // station may lie up to PairHz outside LowHz to HighHz.
        for (int i = 0; i < places; ++i) {
            f.push_back(f[static_cast<std::size_t>(i)] + (random() % 2 == 0 ? plan.PairHz : -plan.PairHz));
        }
    }
    return f;
}

// What a station keyed before the end, as text.
std::string KeyedBefore(const std::string& text, const std::vector<double>& ends, double seconds) {
    std::string out;
    std::size_t character = 0;
    // ends has one time for each character that isn't a blank or a newline, so the index moves on
    // only for those.
    for (const char c : text) {
        if (c == ' ' || c == '\n') {
            out += ' ';
            continue;
        }
        // A character that ends exactly at the limit still counts. "CQ DE" with ends at 1, 2, 3
        // and 4 s and a limit of 3 s gives "CQ D".
        if (character >= ends.size() || ends[character] > seconds) break;
        out += c;
        ++character;
    }
    return out;
}

std::vector<std::complex<float>> RenderAll(BandSignal& band, double seconds, int rate) {
    // The whole band is held in memory: 60 s at 192000 Hz are 11.52 million samples of 8 bytes,
    // about 92 MB for each band that runs at the same time.
    std::vector<std::complex<float>> samples(static_cast<std::size_t>(seconds * rate));
    constexpr std::size_t Piece = 1 << 16;
    for (std::size_t at = 0; at < samples.size(); at += Piece) {
        band.Render(std::span(samples).subspan(at, std::min(Piece, samples.size() - at)));
    }
    return samples;
}

void Skim(const std::vector<std::complex<float>>& samples, int rate, bool iq, Collector& collector,
          std::size_t piece = 8192, WaterfallImage* waterfall = nullptr) {
    skim::SkimSettings settings;
    settings.SampleRate = rate;
    settings.Iq = iq;
    skim::Skimmer skimmer(settings, collector);
    // The observer keeps the bare pointer, so the image has to outlive the skimmer, as it does in
    // RunBand.
    if (waterfall != nullptr) {
        skimmer.ObserveHops([waterfall](const skim::BandSurvey& survey, double seconds) {
            waterfall->AddHop(survey, seconds);
        });
    }
    for (std::size_t at = 0; at < samples.size(); at += piece) {
        const std::size_t n = std::min(piece, samples.size() - at);
        skimmer.Feed(std::span(samples).subspan(at, n));
        collector.FedSeconds = static_cast<double>(at + n) / rate;
    }
    // FedSeconds is the full length by now, so what the flush releases is stamped with the end of
    // the input.
    skimmer.Flush();
}

// The single-signal engine on the station alone, at 8000 Hz on an 800 Hz tone.
double EngineErrors(KeyedSignal station, std::uint32_t seed, double seconds, const std::string& sent,
                    double& length) {
    BandOptions options;
    options.SampleRate = 8000;
    options.Seed = seed;
    // The station was passed by value, so retuning it leaves the band's own as it is. Speed, S/N,
    // start, jitter and fading stay, which keeps the comparison to the same keying.
    station.FrequencyHz = 800.0;
    BandSignal alone(options, std::span(&station, 1), {});
    const auto samples = RenderAll(alone, seconds, options.SampleRate);
    std::vector<std::int16_t> pcm(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Clamped before the conversion, since a peak beyond 16 bits wouldn't fit: 40000 becomes
        // 32767.
        pcm[i] = static_cast<std::int16_t>(std::lround(std::clamp(samples[i].real(), -32768.0f, 32767.0f)));
    }
    const std::string decoded = accuracy::DecodeAdaptive(pcm);
    // The length goes out by reference beside the returned edits, so the caller can sum both over
    // many stations before dividing.
    length = static_cast<double>(accuracy::NormalizeText(sent).size());
    return static_cast<double>(accuracy::EditDistance(decoded, sent));
}

void RunBand(const BandPlan& plan, std::uint32_t seed, Totals& totals, const char* waterfallPath = nullptr) {
    // All the draws for the stations come from this one generator in a fixed order. Adding,
    // dropping or moving a draw changes every station after it, and the figures can no longer be
    // compared with those of earlier runs.
    std::mt19937 random(seed);
    const std::vector<double> where = Frequencies(plan, random);
    std::vector<KeyedSignal> stations;
    std::vector<std::string> calls;
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // Zero for a plan without pairs, which turns off the pair handling below and leaves Weaker
    // false for each station.
    const std::size_t pairs = plan.PairHz > 0.0 ? where.size() / 2 : 0;
    for (const double hz : where) {
        KeyedSignal s;
        s.FrequencyHz = hz;
        s.WordsPerMinute = 12.0 + 28.0 * unit(random);
        s.SnrDb = 30.0 * unit(random);
        // A pair: the first at 8-12 dB, the second that much stronger.
        if (stations.size() < pairs) s.SnrDb = 8.0 + 4.0 * unit(random);
        // stations.size() is the index of the station being made, so this looks up its partner,
        // which is already in the list. With the 20 dB of the pairs' plan, the second stations
        // come out at 28 to 32 dB.
        if (pairs > 0 && stations.size() >= pairs) s.SnrDb = stations[stations.size() - pairs].SnrDb + plan.PairStrongerDb;
        s.StartSeconds = plan.Seconds * 0.4 * unit(random);
        s.Jitter = unit(random) < 0.5 ? 0.05 + 0.1 * unit(random) : 0.02;
        if (unit(random) < 0.5) {
            s.FadeDb = 3.0 + 9.0 * unit(random);
            s.FadePeriodSeconds = 4.0 + 11.0 * unit(random);
        }
        s.PauseSeconds = 1.0 + 3.0 * unit(random);
        // calls, stations and where share their index; the matching of spots further down depends
        // on it.
        calls.push_back(RandomCall(random));
        // Some stop early, the rest run to the end.
        const int messages = unit(random) < 0.3 ? 2 + static_cast<int>(3 * unit(random)) : 40;
        // Three times a draw below 1 is cut to 0, 1 or 2, so those that stop early send 2, 3 or 4
        // messages. The 40 of the others is a number meant to outlast the band.
        s.Text = StationTraffic(calls.back(), unit(random) < 0.6, messages, random);
        stations.push_back(std::move(s));
    }
    BandOptions options;
    options.SampleRate = plan.Rate;
    options.Iq = plan.Iq;
    options.Seed = seed;
    options.PassbandLowHz = plan.PassbandLow;
    options.PassbandHighHz = plan.PassbandHigh;
    BandSignal band(options, stations, {});
    const auto samples = RenderAll(band, plan.Seconds, plan.Rate);
    Collector collector;
    std::optional<WaterfallImage> waterfall;
    if (waterfallPath != nullptr) {
        // The layout comes from a survey made with the same rate and I/Q setting as the skimmer's,
        // so that the hops it hands over match the picture. The margin turns 300 to 3300 Hz into
        // 100 to 3500 Hz.
        waterfall.emplace(skim::BandSurvey(plan.Rate, plan.Iq).Layout(), plan.PassbandLow - 200.0,
                          plan.PassbandHigh + 200.0);
    }
    Skim(samples, plan.Rate, plan.Iq, collector, 8192, waterfall ? &*waterfall : nullptr);
    if (waterfall) {
        for (const Event& e : collector.Events) {
            if (e.Kind == skim::SkimEventKind::Spot) waterfall->AddSpot(e.Text, e.FrequencyHz, e.EmittedSeconds);
        }
        waterfall->Write(waterfallPath);
    }

    // Results are appended, so this marks where the band's own begin; the replay below walks on
    // from here.
    const std::size_t first = totals.Stations.size();
    std::vector<bool> judgedStation(stations.size());
    for (std::size_t i = 0; i < stations.size(); ++i) {
        const KeyedSignal& s = stations[i];
        const std::string sent = KeyedBefore(s.Text, band.CharacterEnds(i), plan.Seconds - EndMarginSeconds);
        // A station left out here gets no result and doesn't lower the recall, but a spot of its
        // call still counts as right in the precision further down.
        if (accuracy::NormalizeText(sent).size() < 10) continue;  // started too late to judge
        judgedStation[i] = true;
        StationResult r;
        r.SnrDb = s.SnrDb;
        double nearest = 1e9;
        for (const double g : where) {
            // The station itself is left out by exact comparison, which works because its
            // frequency is an unchanged copy of the entry in where.
            if (g != s.FrequencyHz) nearest = std::min(nearest, std::abs(g - s.FrequencyHz));
        }
        r.Clear = nearest >= NeighbourClearHz;
        // The distance of a pair is a sum and a difference of doubles and may come out a hair
        // under 50 Hz; the small margin keeps such a station in the class.
        r.Crowded = nearest >= CrowdedHz - 1e-6 && nearest < NeighbourClearHz;
        r.Weaker = i < pairs;
        std::string decoded;
        for (const Event& e : collector.Events) {
            // The text of every channel near the station is joined in the order it came out. If
            // two channels copy the same station, the doubled characters count as errors.
            if (e.Kind == skim::SkimEventKind::Text && std::abs(e.FrequencyHz - s.FrequencyHz) < SameSignalHz) {
                decoded += e.Text;
            }
            if (e.Kind == skim::SkimEventKind::Spot && e.Text == calls[i] &&
                std::abs(e.FrequencyHz - s.FrequencyHz) < SpotMatchHz) {
                r.Spotted = true;
            }
        }
        r.SkimErrors = static_cast<double>(accuracy::EditDistance(decoded, sent));
        r.SkimLength = static_cast<double>(accuracy::NormalizeText(sent).size());
        if (plan.EngineAlone && (r.Clear || r.Weaker)) {
            // The seed moves on with the station's index, so each is decoded in noise of its own
            // and the result doesn't depend on the thread or on the order of the jobs.
            r.EngineErrors = EngineErrors(s, seed + static_cast<std::uint32_t>(i), plan.Seconds, sent, r.EngineLength);
        }
        totals.Stations.push_back(r);
    }
    for (std::size_t v = 0; v < RuleSets.size(); ++v) {
        const std::vector<ReplayedSpot> replayed = Replay(collector.Events, RuleSets[v].Rules);
        // Moves on only for judged stations, in step with the order the results were appended
        // above. The two loops have to skip the same stations, or the flags land on the wrong
        // ones.
        std::size_t judged = first;
        for (std::size_t i = 0; i < stations.size(); ++i) {
            if (!judgedStation[i]) continue;
            totals.Stations[judged++].SpottedBy[v] = std::any_of(replayed.begin(), replayed.end(), [&](const ReplayedSpot& r) {
                return r.Call == calls[i] && std::abs(r.FrequencyHz - stations[i].FrequencyHz) < SpotMatchHz;
            });
        }
        for (const ReplayedSpot& r : replayed) {
            ++totals.SpotsBy[v];
            totals.RightBy[v] += std::any_of(stations.begin(), stations.end(), [&](const KeyedSignal& k) {
                // The index is worked out from the element's address, so the lambda has to take
                // the station by reference; with a copy the difference would mean nothing.
                const std::size_t i = static_cast<std::size_t>(&k - stations.data());
                return r.Call == calls[i] && std::abs(r.FrequencyHz - k.FrequencyHz) < SpotMatchHz;
            });
        }
    }
    for (const Event& e : collector.Events) {
        if (e.Kind != skim::SkimEventKind::Spot) continue;
        ++totals.Spots;
        for (std::size_t i = 0; i < stations.size(); ++i) {
            if (e.Text == calls[i] && std::abs(e.FrequencyHz - stations[i].FrequencyHz) < SpotMatchHz) {
                ++totals.RightSpots;
                // A spot that fits two stations counts once, so RightSpots can't exceed Spots.
                break;
            }
        }
    }
    std::printf("  %s: %d stations, %zu events\n", plan.Name, plan.Stations, collector.Events.size());
    std::fflush(stdout);
}

struct NoiseFalse {
    int Spots = 0, TextLines = 0;
};

// The rows under the table: a figure against its target.
struct TargetRow {
    std::string Set, Target, Figure;
    bool Met;
};

// Receiver noise with carriers and sweeps, and for real audio a receiver's
// filter, AGC, crashes and squelch bursts: every spot and every line is false.
NoiseFalse NoiseSpots(const BandPlan& plan, std::uint32_t seed) {
    BandOptions options;
    options.SampleRate = plan.Rate;
    options.Iq = plan.Iq;
    options.Seed = seed;
    options.PassbandLowHz = plan.PassbandLow;
    options.PassbandHighHz = plan.PassbandHigh;
    std::vector<UnkeyedTone> tones;
    const double span = plan.HighHz - plan.LowHz;
    // The carriers stand at 20, 50 and 80 % of the range with 15, 20 and 25 dB: at 900, 1800 and
    // 2700 Hz for a plan from 300 to 3300 Hz.
    for (int i = 0; i < 3; ++i) {
        UnkeyedTone carrier;
        carrier.FrequencyHz = plan.LowHz + span * (0.2 + 0.3 * i);
        carrier.SnrDb = 15.0 + 5.0 * i;
        tones.push_back(carrier);
    }
    UnkeyedTone sweep;
    sweep.FrequencyHz = plan.LowHz;
    sweep.ToHz = plan.HighHz;
    sweep.SweepSeconds = 7.0;
    sweep.SnrDb = 20.0;
    tones.push_back(sweep);
    BandSignal band(options, {}, tones);
    // Real audio goes through a receiver: its IF filter over the passband,
    // AGC, static crashes, a carrier tuned across and a squelch's bursts.
    std::optional<ReceiverModel> receiver;
    if (!plan.Iq) {
        ReceiverOptions r;
        // Centre, width and order of the filter: the 350 to 850 Hz plan gives a centre of 600 Hz
        // and a width of 500 Hz.
        r.IfFilter = IfFilterOptions{0.5 * (plan.PassbandLow + plan.PassbandHigh), plan.PassbandHigh - plan.PassbandLow, 8};
        r.Agc = AgcOptions{};
        r.Crashes = CrashOptions{};
        r.Sweep = SweepOptions{5.0, 4.0, plan.PassbandLow, plan.PassbandHigh, 0.0, 60.0};
        r.Bursts = BurstOptions{};
        // The level the receiver's figures are relative to: a 20 dB tone's peak.
        const double tonePeak = std::sqrt(2.0 * 100.0 * options.NoiseRms * options.NoiseRms * 500.0 / (0.5 * plan.Rate));
        // The noise power is spread over half the sample rate, so at 8000 Hz a 500 Hz band holds
        // 500/4000 of it. A tone 20 dB over that has 100 times the power, and its peak is the root
        // of 2 times its RMS: in all 5 times NoiseRms.
        receiver.emplace(r, tonePeak, plan.Rate, seed);
    }
    skim::SkimSettings settings;
    settings.SampleRate = plan.Rate;
    settings.Iq = plan.Iq;
    Collector collector;
    skim::Skimmer skimmer(settings, collector);
    std::vector<std::complex<float>> piece(1 << 16);
    // Rendered and fed piece by piece, so half an hour of audio never sits in memory at once. Only
    // whole pieces are fed: at 8000 Hz one is 8.192 s, and a plan of 1800 s runs for 220 of them,
    // 1802.24 s.
    for (double done = 0.0; done < plan.Seconds; done += static_cast<double>(piece.size()) / plan.Rate) {
        band.Render(piece);
        if (receiver) {
            // Changed in place, one sample after another in time order, because the receiver model
            // carries its state from sample to sample.
            for (auto& v : piece) v = {static_cast<float>(receiver->Process(v.real())), 0.0f};
        }
        skimmer.Feed(piece);
    }
    skimmer.Flush();
    int spots = 0, texts = 0;
    for (const Event& e : collector.Events) {
        spots += e.Kind == skim::SkimEventKind::Spot;
        // Only the lines of whole words count as text; the Text stretches aren't added, as the
        // limit is given in lines.
        texts += e.Kind == skim::SkimEventKind::Line;
    }
    std::printf("  noise, %s: %.0f min, %d text lines, %d spots\n", plan.Name, plan.Seconds / 60.0, texts, spots);
    std::fflush(stdout);
    return {spots, texts};
}

struct Delays {
    double Mean = 0.0, Worst = 0.0;
};

// How long after each character's end the events of a kind print it.
Delays DelayOf(const Collector& collector, skim::SkimEventKind kind, const std::vector<double>& ends) {
    Delays d;
    // Runs on across the events, pairing the n-th printed character with the n-th keyed one
    // whatever it is. A dropped or extra character would shift all the pairs after it, so the
    // figure needs a clean copy.
    std::size_t k = 0;
    double sum = 0.0;
    for (const Event& e : collector.Events) {
        if (e.Kind != kind) continue;
        for (const char c : e.Text) {
            // Blanks have no end time of their own, and characters printed beyond the last keyed
            // one have nothing to be measured against.
            if (c == ' ' || k >= ends.size()) continue;
            const double delay = e.EmittedSeconds - ends[k++];
            sum += delay;
            d.Worst = std::max(d.Worst, delay);
        }
    }
    d.Mean = k > 0 ? sum / static_cast<double>(k) : 0.0;
    return d;
}

// One station in 10 ms pieces, as from a pipe: how long after each
// character's end it is printed, in the stretches (jsonl) and the lines of
// whole words (text).
void Delay(Delays& stretches, Delays& lines) {
    KeyedSignal s;
    s.FrequencyHz = 900.0;
    s.WordsPerMinute = 20.0;
    s.SnrDb = 20.0;
    s.StartSeconds = 0.5;
    s.Text = "CQ TEST K1ABC K1ABC\nCQ TEST K1ABC K1ABC\nTEST K1ABC";
    BandOptions options;
    options.SampleRate = 8000;
    BandSignal band(options, std::span(&s, 1), {});
    const auto samples = RenderAll(band, 30.0, 8000);
    Collector collector;
    // 80 samples at 8000 Hz are the 10 ms pieces. The piece sets how finely EmittedSeconds can
    // tell times apart, so the default of 8192 samples, over a second at this rate, would blur the
    // delay.
    Skim(samples, 8000, false, collector, 80);
    // Both delays come from the same run, so their difference is only the wait for a word or line
    // to be complete.
    stretches = DelayOf(collector, skim::SkimEventKind::Text, band.CharacterEnds(0));
    lines = DelayOf(collector, skim::SkimEventKind::Line, band.CharacterEnds(0));
}

// A clean keyed signal over digital silence, as a receiver that gates its
// audio gives it, skimmed at the rate given, against the engine alone at
// 8000 Hz.
TargetRow DigitalSilence(int rate) {
    constexpr std::string_view Text = "CQ CQ DE 3Y0J 3Y0J TEST PSE K";
    SignalOptions options;
    options.WordsPerMinute = 30.0;
    options.SampleRate = rate;
    const std::vector<std::int16_t> pcm = KeyText(Text, options);
    std::vector<std::complex<float>> samples(pcm.size());
    // The samples keep the 16-bit scale and aren't brought to a range of 1; the imaginary part of
    // real audio is zero.
    for (std::size_t i = 0; i < pcm.size(); ++i) samples[i] = {static_cast<float>(pcm[i]), 0.0f};
    Collector collector;
    Skim(samples, rate, false, collector);
    std::string skimmed;
    for (const Event& e : collector.Events) {
        if (e.Kind == skim::SkimEventKind::Text) skimmed += e.Text;
    }
    // Only the rate changes; text, speed and the other options stay as they were for the skimmer's
    // signal.
    options.SampleRate = 8000;
    const std::string engine = accuracy::DecodeAdaptive(KeyText(Text, options));
    // The divisor is at least 1, so an engine that printed nothing doesn't lead to a division by
    // zero.
    const double cer = static_cast<double>(accuracy::EditDistance(skimmed, engine)) /
                       static_cast<double>(std::max<std::size_t>(1, accuracy::NormalizeText(engine).size()));
    char figure[128];
    std::snprintf(figure, sizeof figure, "CER %.1f %% against the engine alone", 100.0 * cer);
    return {"A clean 30 WPM signal over digital silence at " + std::to_string(rate) + " Hz",
            "copied as the engine alone copies it", figure, cer == 0.0};
}

struct Bucket {
    const char* Name;
    double Low, High;
};
// Low belongs to a bucket and High doesn't, so a station at exactly 6 dB is counted once, under
// 6-10 dB. Stations of pairs can lie above the last bucket, but their band isn't split into
// buckets.
constexpr Bucket Buckets[] = {{"0-3 dB", 0, 3}, {"3-6 dB", 3, 6}, {"6-10 dB", 6, 10}, {"10-20 dB", 10, 20},
                              {"20-30 dB", 20, 30.01}};

struct Share {
    double Part = 0, Whole = 0;
    // Serves two kinds of figure: a spotted call adds 1 or 0 out of 1, a station's CER its edits
    // out of its characters.
    void Add(double part, double whole) {
        Part += part;
        Whole += whole;
    }
    // Nothing added gives 0 rather than a division by zero. As a CER it may exceed 100, since
    // extra characters count as edits as well.
    double Percent() const { return Whole > 0 ? 100.0 * Part / Whole : 0.0; }
};

// The stations from low dB up to (not including) high, and their calls spotted.
Share RecallOf(const Totals& totals, double low, double high) {
    Share recall;
    for (const StationResult& r : totals.Stations) {
        // The weaker stations of pairs are left out here, as they have figures of their own in
        // WholeBandTables.
        if (r.SnrDb >= low && r.SnrDb < high && !r.Weaker) recall.Add(r.Spotted, 1);
    }
    return recall;
}

double Precision(const Totals& totals) {
    // A band without spots has made no false one, so it counts as 100 %.
    return totals.Spots > 0 ? 100.0 * totals.RightSpots / totals.Spots : 100.0;
}

// Runs every job, at most `jobs` at once.
void RunAll(const std::vector<std::function<void()>>& work, int jobs) {
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < jobs; ++t) {
        threads.emplace_back([&] {
            // Each index is taken once, and jobs start in the order of the list. A job mustn't let
            // an exception out, because on a std::thread that ends the program.
            for (std::size_t i = next++; i < work.size(); i = next++) work[i]();
        });
    }
    // The jobs' results may be read only after these joins, which is what lets the jobs write them
    // without a lock.
    for (std::thread& t : threads) t.join();
}

std::string TodaysTable(const Totals& totals) {
    std::ostringstream out;
    out << "| S/N in 500 Hz | stations | skimmer CER | stations clear by 100 Hz | their skimmer CER | "
           "engine alone CER | ratio | callsign recall |\n|---|---|---|---|---|---|---|---|\n";
    char line[512];
    for (const Bucket& b : Buckets) {
        // Edits and characters in pairs: se and sl over all the stations of the bucket, ce and cl
        // over the clear ones, ee and el for the engine alone on those same clear ones.
        double se = 0, sl = 0, ce = 0, cl = 0, ee = 0, el = 0;
        int n = 0, clear = 0, spotted = 0;
        for (const StationResult& r : totals.Stations) {
            if (r.SnrDb < b.Low || r.SnrDb >= b.High) continue;
            ++n;
            se += r.SkimErrors;
            sl += r.SkimLength;
            spotted += r.Spotted;
            // The ratio to the engine is taken over clear stations only, because the engine was
            // run on the station without its neighbours and a crowded one would not compare.
            if (!r.Clear) continue;
            ++clear;
            ce += r.SkimErrors;
            cl += r.SkimLength;
            ee += r.EngineErrors;
            el += r.EngineLength;
        }
        const double skimCer = sl > 0 ? se / sl : 0.0, clearCer = cl > 0 ? ce / cl : 0.0,
                     engineCer = el > 0 ? ee / el : 0.0;
        std::snprintf(line, sizeof line, "| %s | %d | %.1f %% | %d | %.1f %% | %.1f %% | %.2f | %.1f %% (%d/%d) |\n",
                      b.Name, n, 100 * skimCer, clear, 100 * clearCer, 100 * engineCer,
                      engineCer > 0 ? clearCer / engineCer : 0.0, n > 0 ? 100.0 * spotted / n : 0.0, spotted, n);
        out << line;
    }
    // 1e9 stands for no upper limit, so the stations above the last bucket are included.
    const Share at6 = RecallOf(totals, 6.0, 1e9), at3 = RecallOf(totals, 3.0, 6.0);
    std::snprintf(line, sizeof line,
                  "\n- Callsign recall at 6 dB and above: %.1f %% (%.0f of %.0f stations; target 95 %%)\n"
                  "- Callsign recall at 3-6 dB: %.1f %% (%.0f of %.0f; target 85 %%)\n"
                  "- Precision of the spots: %.2f %% (%d right of %d; target 99 %%)\n",
                  at6.Percent(), at6.Part, at6.Whole, at3.Percent(), at3.Part, at3.Whole, Precision(totals),
                  totals.RightSpots, totals.Spots);
    out << line;
    return out.str();
}

// The whole band: recall and precision in each band of 1000, the crowded
// stations' CER beside the clear ones', and the weaker of each close pair.
std::string WholeBandTables(const std::vector<BandPlan>& plans, const std::vector<Totals>& totals,
                            std::size_t crowded, std::size_t pairs) {
    std::ostringstream out;
    char line[512];
    out << "\n## A whole contest band\n\n"
           "| Band | stations | callsign recall at 6 dB and above | at 3-6 dB | precision of the spots |\n"
           "|---|---|---|---|---|\n";
    for (std::size_t i = 0; i < plans.size(); ++i) {
        // The band of pairs is left out of this table and gets its own line below. crowded and
        // pairs are indices into both plans and totals, and index 0 is taken to be the band with
        // 100 Hz spacing.
        if (i == pairs) continue;
        const Share at6 = RecallOf(totals[i], 6.0, 1e9), at3 = RecallOf(totals[i], 3.0, 6.0);
        std::snprintf(line, sizeof line, "| %s | %d | %.1f %% (%.0f/%.0f) | %.1f %% (%.0f/%.0f) | %.2f %% (%d/%d) |\n",
                      plans[i].Name, plans[i].Stations, at6.Percent(), at6.Part, at6.Whole, at3.Percent(), at3.Part,
                      at3.Whole, Precision(totals[i]), totals[i].RightSpots, totals[i].Spots);
        out << line;
    }
    std::snprintf(line, sizeof line,
                  "\n%s: CER of the stations with a neighbour 50-100 Hz away beside the clear ones'\n\n"
                  "| S/N in 500 Hz | clear by 100 Hz | their CER | a neighbour 50-100 Hz away | their CER | ratio |\n"
                  "|---|---|---|---|---|---|\n",
                  plans[crowded].Name);
    out << line;
    double ratio1020 = 0.0;
    for (const Bucket& b : Buckets) {
        Share clear, near;
        int clearCount = 0, nearCount = 0;
        for (const StationResult& r : totals[crowded].Stations) {
            if (r.SnrDb < b.Low || r.SnrDb >= b.High) continue;
            if (r.Clear) {
                clear.Add(r.SkimErrors, r.SkimLength);
                ++clearCount;
            } else if (r.Crowded) {
                near.Add(r.SkimErrors, r.SkimLength);
                ++nearCount;
            }
        }
        // Percent is above 0 whenever Part is, so the division holds; a ratio of 0.00 in the table
        // means the clear stations had no errors or there were none.
        const double ratio = clear.Part > 0 ? near.Percent() / clear.Percent() : 0.0;
        // Picks out the 10-20 dB bucket by its lower bound for the target line below, so changing
        // that bound in Buckets would leave the printed ratio at 0.
        if (b.Low == 10) ratio1020 = ratio;
        std::snprintf(line, sizeof line, "| %s | %d | %.1f %% | %d | %.1f %% | %.2f |\n", b.Name, clearCount,
                      clear.Percent(), nearCount, near.Percent(), ratio);
        out << line;
    }
    Share weakCer, weakEngine, strongCer, weakRecall, strongRecall;
    for (const StationResult& r : totals[pairs].Stations) {
        if (r.Weaker) {
            weakCer.Add(r.SkimErrors, r.SkimLength);
            weakEngine.Add(r.EngineErrors, r.EngineLength);
            weakRecall.Add(r.Spotted, 1);
        } else {
            // Every station of this band that isn't the weaker is the stronger of its pair.
            strongCer.Add(r.SkimErrors, r.SkimLength);
            strongRecall.Add(r.Spotted, 1);
        }
    }
    const Share at6 = RecallOf(totals[0], 6.0, 1e9), at3 = RecallOf(totals[0], 3.0, 6.0);
    std::snprintf(line, sizeof line,
                  "\n- %s: the weaker (8-12 dB) CER %.1f %% (the engine alone on it %.1f %%), its call spotted "
                  "%.1f %% (%.0f of %.0f); the stronger CER %.1f %%, spotted %.1f %% (%.0f of %.0f); precision %.2f %%\n"
                  "- 1000 stations 100 Hz apart or more: recall at 6 dB and above %.1f %% (target 95 %%), at 3-6 dB "
                  "%.1f %% (target 85 %%), precision %.2f %% (target 99 %%)\n"
                  "- Neighbours 50-100 Hz away at 10-20 dB: %.2f times the clear stations' CER (target at most 1.5)\n",
                  plans[pairs].Name, weakCer.Percent(), weakEngine.Percent(), weakRecall.Percent(), weakRecall.Part,
                  weakRecall.Whole, strongCer.Percent(), strongRecall.Percent(), strongRecall.Part, strongRecall.Whole,
                  Precision(totals[pairs]), at6.Percent(), at3.Percent(), Precision(totals[0]), ratio1020);
    out << line;
    return out.str();
}

// What each way of earning a spot adds, replayed over the decoded text of
// today's three bands and of the 1000 stations 100 Hz apart.
std::string RulesTable(const Totals& today, const Totals& whole) {
    std::ostringstream out;
    char line[512];
    out << "\n## How a call earns a spot\n\nThe calls each way would post, replayed over every channel's decoded "
           "text (once per call and frequency in 10 minutes):\n\n"
           "| A call heard twice on one signal within 2 minutes is spotted by | recall at 3-6 dB | at 6 dB and above "
           "| precision | 1000 stations: recall at 3-6 dB | at 6 dB and above | precision |\n"
           "|---|---|---|---|---|---|---|\n";
    for (std::size_t v = 0; v < RuleSets.size(); ++v) {
        // The same choice of stations as in RecallOf, but with the flag that Replay set for this
        // rule set in place of the skimmer's own spots.
        auto recall = [v](const Totals& t, double low, double high) {
            Share share;
            for (const StationResult& r : t.Stations) {
                if (r.SnrDb >= low && r.SnrDb < high && !r.Weaker) share.Add(r.SpottedBy[v], 1);
            }
            return share;
        };
        // As in Precision, a rule set that posts nothing counts as 100 %, so it has to be read
        // beside the recall.
        auto precision = [v](const Totals& t) { return t.SpotsBy[v] > 0 ? 100.0 * t.RightBy[v] / t.SpotsBy[v] : 100.0; };
        const Share a3 = recall(today, 3.0, 6.0), a6 = recall(today, 6.0, 1e9), b3 = recall(whole, 3.0, 6.0),
                    b6 = recall(whole, 6.0, 1e9);
        std::snprintf(line, sizeof line,
                      "| %s | %.1f %% (%.0f/%.0f) | %.1f %% | %.2f %% (%d/%d) | %.1f %% (%.0f/%.0f) | %.1f %% | %.2f %% (%d/%d) |\n",
                      RuleSets[v].Name, a3.Percent(), a3.Part, a3.Whole, a6.Percent(), precision(today),
                      today.RightBy[v], today.SpotsBy[v], b3.Percent(), b3.Part, b3.Whole, b6.Percent(),
                      precision(whole), whole.RightBy[v], whole.SpotsBy[v]);
        out << line;
    }
    return out.str();
}

}  // namespace

int main(int argc, char** argv) {
    int jobs = 1;
    std::string realAudio;
    std::vector<const char*> files;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--jobs" && i + 1 < argc) {
            // atoi gives 0 for text that isn't a number, and the clamp makes that 1; without at
            // least one thread RunAll would run nothing.
            jobs = std::clamp(std::atoi(argv[++i]), 1, 64);
        } else if (std::string_view(argv[i]) == "--real-audio" && i + 1 < argc) {
            realAudio = argv[++i];
        } else {
            // The order counts: the first file is the report, the second the waterfall picture, so
            // a picture can't be asked for without a report.
            files.push_back(argv[i]);
        }
    }
    const std::vector<BandPlan> bands = {
        {"3 kHz audio (8 kHz), 10 stations", 8000, false, 10, 350.0, 3250.0, 120.0, 300.0, 3300.0},
        {"48 kHz audio, 50 stations", 48000, false, 50, 300.0, 23500.0, 120.0},
        {"192 kHz I/Q, 200 stations", 192000, true, 200, -95000.0, 95000.0, 90.0},
    };
    // 1800, 1200 and 600 s add up to one hour, so the false spots and lines an hour are simply the
    // counts.
    const std::vector<BandPlan> noise = {
        {"3 kHz receiver passband", 8000, false, 0, 300.0, 3300.0, 1800.0, 300.0, 3300.0},
        {"48 kHz audio", 48000, false, 0, 300.0, 23500.0, 1200.0, 200.0, 20000.0},
        {"192 kHz I/Q", 192000, true, 0, -95000.0, 95000.0, 600.0},
    };
    // A contest weekend: 1000 stations 100 Hz apart, 1000 crowded to 50 Hz,
    // and 100 pairs 50 Hz apart, the second 20 dB over the first.
    const std::vector<BandPlan> whole = {
        {"192 kHz I/Q, 1000 stations 100 Hz apart or more", 192000, true, 1000, -95000.0, 95000.0, 60.0, 0.0, 0.0,
         100.0, 0.0, 0.0, false},
        {"192 kHz I/Q, 1000 stations 50 Hz apart or more", 192000, true, 1000, -95000.0, 95000.0, 60.0, 0.0, 0.0,
         50.0, 0.0, 0.0, false},
        {"192 kHz I/Q, 100 pairs 50 Hz apart, one 20 dB stronger", 192000, true, 200, -95000.0, 95000.0, 60.0, 0.0,
         0.0, 1000.0, 50.0, 20.0, true},
    };
    std::printf("keylark-skim accuracy\n");
    std::fflush(stdout);
    // The first band's waterfall is the README's picture.
    const char* waterfallPath = files.size() > 1 ? files[1] : nullptr;
    // Sized before the jobs are made, because each job writes to its own element through a
    // reference; growing a vector while they run would leave them with dangling ones.
    std::vector<Totals> bandTotals(bands.size()), wholeTotals(whole.size());
    std::vector<NoiseFalse> noiseFalse(noise.size());
    // A CW receiver's 500 Hz filter: the noise fills a passband narrower
    // than the survey's view of the noise beside a bin.
    const BandPlan narrow = {"500 Hz CW filter (8 kHz)", 8000, false, 0, 350.0, 850.0, 1800.0, 350.0, 850.0};
    // Kept apart from the noise list, so the half hour of the narrow filter stays out of the
    // figures an hour and enters only the targets by the minute.
    NoiseFalse cw;
    const std::vector<int> silenceRates = {8000, 16000, 48000};
    std::vector<TargetRow> silence(silenceRates.size());
    std::vector<skim_accuracy::RealAudioRow> real;
    Delays stretchDelay, lineDelay;
    std::vector<std::function<void()>> work;
    // The longest first, so the threads finish together.
    for (std::size_t i = 0; i < whole.size(); ++i) {
        // i is captured by value because the job runs after the loop has ended. Each job has a
        // seed of its own, 101 to 103 for bands, 104 to 106 for noise, 107 to 109 here and 110 for
        // the narrow filter, so the number of threads doesn't change the figures.
        work.push_back([&, i] { RunBand(whole[i], 107 + static_cast<std::uint32_t>(i), wholeTotals[i]); });
    }
    for (std::size_t i = 0; i < noise.size(); ++i) {
        work.push_back([&, i] { noiseFalse[i] = NoiseSpots(noise[i], 104 + static_cast<std::uint32_t>(i)); });
    }
    for (std::size_t i = 0; i < bands.size(); ++i) {
        work.push_back([&, i] {
            RunBand(bands[i], 101 + static_cast<std::uint32_t>(i), bandTotals[i], i == 0 ? waterfallPath : nullptr);
        });
    }
    work.push_back([&] { cw = NoiseSpots(narrow, 110); });
    for (std::size_t i = 0; i < silenceRates.size(); ++i) {
        work.push_back([&, i] { silence[i] = DigitalSilence(silenceRates[i]); });
    }
    // One job in the list, though it starts threads of its own.
    if (!realAudio.empty()) work.push_back([&] { real = skim_accuracy::RealAudioRows(realAudio); });
    work.push_back([&] { Delay(stretchDelay, lineDelay); });
    RunAll(work, jobs);

    Totals totals;
    for (const Totals& t : bandTotals) {
        totals.Stations.insert(totals.Stations.end(), t.Stations.begin(), t.Stations.end());
        totals.Spots += t.Spots;
        totals.RightSpots += t.RightSpots;
        for (std::size_t v = 0; v < RuleSets.size(); ++v) {
            totals.SpotsBy[v] += t.SpotsBy[v];
            totals.RightBy[v] += t.RightBy[v];
        }
    }
    int falseSpots = 0, falseLines = 0;
    double noiseHours = 0.0;
    for (std::size_t i = 0; i < noise.size(); ++i) {
        falseSpots += noiseFalse[i].Spots;
        falseLines += noiseFalse[i].TextLines;
        noiseHours += noise[i].Seconds / 3600.0;
    }
    std::vector<TargetRow> targets;
    {
        char figure[160];
        // 60 minutes from the three bands and 30 from the narrow filter make 90, so up to 90 lines
        // in all still meet the target.
        const double minutes = 60.0 * noiseHours + narrow.Seconds / 60.0;
        std::snprintf(figure, sizeof figure, "%.2f lines a minute, %d spots (%d lines in %.0f minutes)",
                      (falseLines + cw.TextLines) / minutes, falseSpots + cw.Spots, falseLines + cw.TextLines, minutes);
        targets.push_back({"Generated receiver noise: the three bands above and a 500 Hz CW filter's passband "
                           "at 8 kHz (30 min), nothing keyed",
                           "≤ 1 line of text a minute, no spot", figure,
                           falseLines + cw.TextLines <= minutes && falseSpots + cw.Spots == 0});
        // figure is used again; the row above has already copied its text into a string.
        std::snprintf(figure, sizeof figure, "%.2f lines a minute, %d spots", cw.TextLines / (narrow.Seconds / 60.0), cw.Spots);
        targets.push_back({"Of which the 500 Hz CW filter's passband alone", "≤ 1 line of text a minute, no spot", figure,
                           cw.TextLines <= narrow.Seconds / 60.0 && cw.Spots == 0});
    }
    targets.insert(targets.end(), silence.begin(), silence.end());
    for (const skim_accuracy::RealAudioRow& r : real) targets.push_back({"Real audio: " + r.Set, r.Target, r.Figure, r.Met});

    // The report is built as one string first, so the terminal and the file get the same text and
    // the progress lines stay out of it.
    std::ostringstream out;
    out << TodaysTable(totals);
    char line[512];
    std::snprintf(line, sizeof line,
                  "- False spots on noise-only bands: %d in %.1f h, %.2f an hour (target at most 1); "
                  "lines of text there: %.0f an hour\n"
                  "- Delay from a character's end to its printing, live in 10 ms pieces: mean %.2f s, "
                  "worst %.2f s (target about 1.5 s) in jsonl's stretches; mean %.2f s, worst %.2f s in "
                  "the text format's lines of whole words\n",
                  falseSpots, noiseHours, falseSpots / noiseHours, falseLines / noiseHours, stretchDelay.Mean,
                  stretchDelay.Worst, lineDelay.Mean, lineDelay.Worst);
    out << line;
    out << "\n| Set | Target | keylark-skim | Meets it |\n|---|---|---|---|\n";
    for (const TargetRow& t : targets) {
        out << "| " << t.Set << " | " << t.Target << " | " << t.Figure << " | " << (t.Met ? "yes" : "**no**") << " |\n";
    }
    out << "\nBands: 3 kHz of audio at 8 kHz with 10 stations (120 s), 48 kHz real audio with 50 (120 s), "
           "192 kHz I/Q with 200 (90 s); stations at least 60 Hz apart, 12-40 WPM, S/N 0-30 dB in 500 Hz, "
           "half fading by 3-12 dB, half sent by hand (5-15 % jitter), starting in the first 40 %, three "
           "in ten stopping after 2-4 messages, 60 % contest traffic and 40 % contacts. CER: edit distance "
           "over the characters the station keyed up to 2 s before the end, from the text of every "
           "channel within 25 Hz of it; the engine alone: keylark-decode --engine adaptive on the same "
           "station keyed alone at 8000 Hz. Recall: the station's call spotted within 60 Hz. Noise-only: "
           "receiver noise with three steady carriers and a sweep; for real audio through the receiver "
           "model (an 8-pole IF filter over the passband, AGC, 10 static crashes a minute up to 20 dB over "
           "a 20 dB tone, a carrier tuned across the passband every minute, squelch bursts of noise).\n";
    // 1 and 2 are the places of the crowded band and of the pairs in whole, so they have to follow
    // a change of that list's order.
    out << WholeBandTables(whole, wholeTotals, 1, 2);
    out << RulesTable(totals, wholeTotals[0]);
    out << "\nThe whole band: 60 s of 192 kHz I/Q, stations drawn as above (the pairs' weaker at 8-12 dB, the "
           "stronger 20 dB over it, the pairs 1 kHz apart at the least); a station's neighbour is the nearest "
           "other station.\n";
    std::fputs(out.str().c_str(), stdout);
    if (!files.empty()) {
        std::ofstream file(files[0]);
        file << "# keylark-skim accuracy (make skim-accuracy)\n\n" << out.str();
        // Checked after writing, so a file that couldn't be opened shows up here too. The report
        // has been printed by then and isn't lost.
        if (!file) {
            std::fprintf(stderr, "keylark-skim-accuracy: cannot write %s\n", files[0]);
            return 1;
        }
    }
    // A missed target shows only as "no" in the table; it doesn't change the exit status.
    return 0;
}
