// keylark-skim's accuracy on generated bands (make skim-accuracy): a 3 kHz
// receiver passband with 10 stations, 48 kHz of real audio with 50, 192 kHz
// of I/Q with 200, each station at its own frequency (60 Hz apart at the
// least), speed (12-40 WPM) and S/N (0-30 dB in 500 Hz), fading, sent by
// hand, starting and stopping at random, in contest and ordinary traffic; and
// an hour of receiver noise with carriers and sweeps and no keying. Prints
// the per-station CER by S/N beside the single-signal engine's on the same
// station alone, the recall and precision of the spots, false spots an hour
// and the delay to printing; with --real-audio, the development set's rows;
// and writes them to the file given; with a second file, the 3 kHz band's
// waterfall picture.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/accuracy/engines.h"
#include "bench/accuracy/scoring.h"
#include "bench/skim_accuracy/real_audio_rows.h"
#include "bench/skim_accuracy/traffic.h"
#include "signal/band_signal.h"
#include "signal/morse_signal.h"
#include "signal/receiver_model.h"
#include "skim/skimmer.h"
#include "waterfall/waterfall_image.h"

namespace {

using namespace keylark;
using skim_accuracy::RandomCall;
using skim_accuracy::StationTraffic;

constexpr double MinSpacingHz = 60.0;
constexpr double NeighbourClearHz = 100.0;
constexpr double SameSignalHz = 25.0;  // a channel's text counts for a station this close
constexpr double SpotMatchHz = 60.0;
// A character keyed this close to the end may not be printed yet.
constexpr double EndMarginSeconds = 2.0;

struct BandPlan {
    const char* Name;
    int Rate;
    bool Iq;
    int Stations;
    double LowHz, HighHz;  // where the stations are
    double Seconds;
    double PassbandLow = 0.0, PassbandHigh = 0.0;
};

struct Event {
    skim::SkimEventKind Kind;
    double FrequencyHz;
    double EmittedSeconds;  // input fed when it came out
    std::string Text;
};

class Collector : public skim::SkimEventSink {
  public:
    void OnEvent(const skim::SkimEvent& e) override {
        Events.push_back({e.Kind, e.FrequencyHz, FedSeconds, std::string(e.Text)});
    }
    std::vector<Event> Events;
    double FedSeconds = 0.0;
};

struct StationResult {
    double SnrDb;
    bool Clear;  // neighbours at least 100 Hz away
    double SkimErrors = 0, SkimLength = 0;
    double EngineErrors = 0, EngineLength = 0;
    bool Spotted = false;
};

struct Totals {
    std::vector<StationResult> Stations;
    int Spots = 0, RightSpots = 0;
};

std::vector<double> Frequencies(const BandPlan& plan, std::mt19937& random) {
    std::vector<double> f;
    std::uniform_real_distribution<double> where(plan.LowHz, plan.HighHz);
    while (static_cast<int>(f.size()) < plan.Stations) {
        const double hz = where(random);
        if (std::none_of(f.begin(), f.end(), [&](double g) { return std::abs(g - hz) < MinSpacingHz; })) {
            f.push_back(hz);
        }
    }
    return f;
}

// What a station keyed before the end, as text.
std::string KeyedBefore(const std::string& text, const std::vector<double>& ends, double seconds) {
    std::string out;
    std::size_t character = 0;
    for (const char c : text) {
        if (c == ' ' || c == '\n') {
            out += ' ';
            continue;
        }
        if (character >= ends.size() || ends[character] > seconds) break;
        out += c;
        ++character;
    }
    return out;
}

std::vector<std::complex<float>> RenderAll(BandSignal& band, double seconds, int rate) {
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
    skimmer.Flush();
}

// The single-signal engine on the station alone, at 8000 Hz on an 800 Hz tone.
double EngineErrors(KeyedSignal station, std::uint32_t seed, double seconds, const std::string& sent,
                    double& length) {
    BandOptions options;
    options.SampleRate = 8000;
    options.Seed = seed;
    station.FrequencyHz = 800.0;
    BandSignal alone(options, std::span(&station, 1), {});
    const auto samples = RenderAll(alone, seconds, options.SampleRate);
    std::vector<std::int16_t> pcm(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        pcm[i] = static_cast<std::int16_t>(std::lround(std::clamp(samples[i].real(), -32768.0f, 32767.0f)));
    }
    const std::string decoded = accuracy::DecodeAdaptive(pcm);
    length = static_cast<double>(accuracy::NormalizeText(sent).size());
    return static_cast<double>(accuracy::EditDistance(decoded, sent));
}

void RunBand(const BandPlan& plan, std::uint32_t seed, Totals& totals, const char* waterfallPath = nullptr) {
    std::mt19937 random(seed);
    const std::vector<double> where = Frequencies(plan, random);
    std::vector<KeyedSignal> stations;
    std::vector<std::string> calls;
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (const double hz : where) {
        KeyedSignal s;
        s.FrequencyHz = hz;
        s.WordsPerMinute = 12.0 + 28.0 * unit(random);
        s.SnrDb = 30.0 * unit(random);
        s.StartSeconds = plan.Seconds * 0.4 * unit(random);
        s.Jitter = unit(random) < 0.5 ? 0.05 + 0.1 * unit(random) : 0.02;
        if (unit(random) < 0.5) {
            s.FadeDb = 3.0 + 9.0 * unit(random);
            s.FadePeriodSeconds = 4.0 + 11.0 * unit(random);
        }
        s.PauseSeconds = 1.0 + 3.0 * unit(random);
        calls.push_back(RandomCall(random));
        // Some stop early, the rest run to the end.
        const int messages = unit(random) < 0.3 ? 2 + static_cast<int>(3 * unit(random)) : 40;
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

    for (std::size_t i = 0; i < stations.size(); ++i) {
        const KeyedSignal& s = stations[i];
        const std::string sent = KeyedBefore(s.Text, band.CharacterEnds(i), plan.Seconds - EndMarginSeconds);
        if (accuracy::NormalizeText(sent).size() < 10) continue;  // started too late to judge
        StationResult r;
        r.SnrDb = s.SnrDb;
        r.Clear = std::none_of(where.begin(), where.end(), [&](double g) {
            return g != s.FrequencyHz && std::abs(g - s.FrequencyHz) < NeighbourClearHz;
        });
        std::string decoded;
        for (const Event& e : collector.Events) {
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
        if (r.Clear) r.EngineErrors = EngineErrors(s, seed + static_cast<std::uint32_t>(i), plan.Seconds, sent, r.EngineLength);
        totals.Stations.push_back(r);
    }
    for (const Event& e : collector.Events) {
        if (e.Kind != skim::SkimEventKind::Spot) continue;
        ++totals.Spots;
        for (std::size_t i = 0; i < stations.size(); ++i) {
            if (e.Text == calls[i] && std::abs(e.FrequencyHz - stations[i].FrequencyHz) < SpotMatchHz) {
                ++totals.RightSpots;
                break;
            }
        }
    }
    std::printf("  %s: %d stations, %zu events\n", plan.Name, plan.Stations, collector.Events.size());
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
        r.IfFilter = IfFilterOptions{0.5 * (plan.PassbandLow + plan.PassbandHigh), plan.PassbandHigh - plan.PassbandLow, 8};
        r.Agc = AgcOptions{};
        r.Crashes = CrashOptions{};
        r.Sweep = SweepOptions{5.0, 4.0, plan.PassbandLow, plan.PassbandHigh, 0.0, 60.0};
        r.Bursts = BurstOptions{};
        // The level the receiver's figures are relative to: a 20 dB tone's peak.
        const double tonePeak = std::sqrt(2.0 * 100.0 * options.NoiseRms * options.NoiseRms * 500.0 / (0.5 * plan.Rate));
        receiver.emplace(r, tonePeak, plan.Rate, seed);
    }
    skim::SkimSettings settings;
    settings.SampleRate = plan.Rate;
    settings.Iq = plan.Iq;
    Collector collector;
    skim::Skimmer skimmer(settings, collector);
    std::vector<std::complex<float>> piece(1 << 16);
    for (double done = 0.0; done < plan.Seconds; done += static_cast<double>(piece.size()) / plan.Rate) {
        band.Render(piece);
        if (receiver) {
            for (auto& v : piece) v = {static_cast<float>(receiver->Process(v.real())), 0.0f};
        }
        skimmer.Feed(piece);
    }
    skimmer.Flush();
    int spots = 0, texts = 0;
    for (const Event& e : collector.Events) {
        spots += e.Kind == skim::SkimEventKind::Spot;
        texts += e.Kind == skim::SkimEventKind::Line;
    }
    std::printf("  noise, %s: %.0f min, %d text lines, %d spots\n", plan.Name, plan.Seconds / 60.0, texts, spots);
    return {spots, texts};
}

struct Delays {
    double Mean = 0.0, Worst = 0.0;
};

// How long after each character's end the events of a kind print it.
Delays DelayOf(const Collector& collector, skim::SkimEventKind kind, const std::vector<double>& ends) {
    Delays d;
    std::size_t k = 0;
    double sum = 0.0;
    for (const Event& e : collector.Events) {
        if (e.Kind != kind) continue;
        for (const char c : e.Text) {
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
    Skim(samples, 8000, false, collector, 80);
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
    for (std::size_t i = 0; i < pcm.size(); ++i) samples[i] = {static_cast<float>(pcm[i]), 0.0f};
    Collector collector;
    Skim(samples, rate, false, collector);
    std::string skimmed;
    for (const Event& e : collector.Events) {
        if (e.Kind == skim::SkimEventKind::Text) skimmed += e.Text;
    }
    options.SampleRate = 8000;
    const std::string engine = accuracy::DecodeAdaptive(KeyText(Text, options));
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
constexpr Bucket Buckets[] = {{"0-3 dB", 0, 3}, {"3-6 dB", 3, 6}, {"6-10 dB", 6, 10}, {"10-20 dB", 10, 20},
                              {"20-30 dB", 20, 30.01}};

}  // namespace

int main(int argc, char** argv) {
    std::string realAudio;
    if (argc > 2 && std::string(argv[1]) == "--real-audio") {
        realAudio = argv[2];
        argc -= 2;
        argv += 2;
    }
    const std::vector<BandPlan> bands = {
        {"3 kHz audio (8 kHz), 10 stations", 8000, false, 10, 350.0, 3250.0, 120.0, 300.0, 3300.0},
        {"48 kHz audio, 50 stations", 48000, false, 50, 300.0, 23500.0, 120.0},
        {"192 kHz I/Q, 200 stations", 192000, true, 200, -95000.0, 95000.0, 90.0},
    };
    Totals totals;
    std::printf("keylark-skim accuracy\n");
    std::uint32_t seed = 101;
    // The first band's waterfall is the README's picture.
    const char* waterfallPath = argc > 2 ? argv[2] : nullptr;
    for (const BandPlan& plan : bands) {
        RunBand(plan, seed++, totals, &plan == &bands.front() ? waterfallPath : nullptr);
    }

    const std::vector<BandPlan> noise = {
        {"3 kHz receiver passband", 8000, false, 0, 300.0, 3300.0, 1800.0, 300.0, 3300.0},
        {"48 kHz audio", 48000, false, 0, 300.0, 23500.0, 1200.0, 200.0, 20000.0},
        {"192 kHz I/Q", 192000, true, 0, -95000.0, 95000.0, 600.0},
    };
    int falseSpots = 0, falseLines = 0;
    double noiseHours = 0.0;
    for (const BandPlan& plan : noise) {
        const NoiseFalse f = NoiseSpots(plan, seed++);
        falseSpots += f.Spots;
        falseLines += f.TextLines;
        noiseHours += plan.Seconds / 3600.0;
    }
    // A CW receiver's 500 Hz filter: the noise fills a passband narrower
    // than the survey's view of the noise beside a bin.
    std::vector<TargetRow> targets;
    const BandPlan narrow = {"500 Hz CW filter (8 kHz)", 8000, false, 0, 350.0, 850.0, 1800.0, 350.0, 850.0};
    const NoiseFalse cw = NoiseSpots(narrow, seed++);
    {
        char figure[160];
        const double minutes = 60.0 * noiseHours + narrow.Seconds / 60.0;
        std::snprintf(figure, sizeof figure, "%.2f lines a minute, %d spots (%d lines in %.0f minutes)",
                      (falseLines + cw.TextLines) / minutes, falseSpots + cw.Spots, falseLines + cw.TextLines, minutes);
        targets.push_back({"Generated receiver noise: the three bands above and a 500 Hz CW filter's passband "
                           "at 8 kHz (30 min), nothing keyed",
                           "≤ 1 line of text a minute, no spot", figure,
                           falseLines + cw.TextLines <= minutes && falseSpots + cw.Spots == 0});
        std::snprintf(figure, sizeof figure, "%.2f lines a minute, %d spots", cw.TextLines / (narrow.Seconds / 60.0), cw.Spots);
        targets.push_back({"Of which the 500 Hz CW filter's passband alone", "≤ 1 line of text a minute, no spot", figure,
                           cw.TextLines <= narrow.Seconds / 60.0 && cw.Spots == 0});
    }
    for (const int rate : {8000, 16000, 48000}) targets.push_back(DigitalSilence(rate));
    if (!realAudio.empty()) {
        for (const skim_accuracy::RealAudioRow& r : skim_accuracy::RealAudioRows(realAudio)) {
            targets.push_back({"Real audio: " + r.Set, r.Target, r.Figure, r.Met});
        }
    }
    Delays stretchDelay, lineDelay;
    Delay(stretchDelay, lineDelay);

    std::ostringstream out;
    out << "| S/N in 500 Hz | stations | skimmer CER | stations clear by 100 Hz | their skimmer CER | "
           "engine alone CER | ratio | callsign recall |\n|---|---|---|---|---|---|---|---|\n";
    char line[512];
    for (const Bucket& b : Buckets) {
        double se = 0, sl = 0, ce = 0, cl = 0, ee = 0, el = 0;
        int n = 0, clear = 0, spotted = 0;
        for (const StationResult& r : totals.Stations) {
            if (r.SnrDb < b.Low || r.SnrDb >= b.High) continue;
            ++n;
            se += r.SkimErrors;
            sl += r.SkimLength;
            spotted += r.Spotted;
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
    int at6 = 0, spotted6 = 0, at3 = 0, spotted3 = 0;
    for (const StationResult& r : totals.Stations) {
        if (r.SnrDb >= 6.0) {
            ++at6;
            spotted6 += r.Spotted;
        } else if (r.SnrDb >= 3.0) {
            ++at3;
            spotted3 += r.Spotted;
        }
    }
    std::snprintf(line, sizeof line,
                  "\n- Callsign recall at 6 dB and above: %.1f %% (%d of %d stations; target 95 %%)\n"
                  "- Callsign recall at 3-6 dB: %.1f %% (%d of %d; target 80 %%)\n"
                  "- Precision of the spots: %.2f %% (%d right of %d; target 99 %%)\n",
                  at6 > 0 ? 100.0 * spotted6 / at6 : 0.0, spotted6, at6, at3 > 0 ? 100.0 * spotted3 / at3 : 0.0,
                  spotted3, at3, totals.Spots > 0 ? 100.0 * totals.RightSpots / totals.Spots : 100.0,
                  totals.RightSpots, totals.Spots);
    out << line;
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
    std::fputs(out.str().c_str(), stdout);
    if (argc > 1) {
        std::ofstream file(argv[1]);
        file << "# keylark-skim accuracy (make skim-accuracy)\n\n" << out.str();
        if (!file) {
            std::fprintf(stderr, "keylark-skim-accuracy: cannot write %s\n", argv[1]);
            return 1;
        }
    }
    return 0;
}
