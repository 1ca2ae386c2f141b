// The accuracy self-test: both decoders over the generated test sets, one
// table of figures, printed and (given a path) written as markdown.
//
//   keylark-accuracy [RESULTS.md]
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "core/decoder.h"
#include "core/decoder_outlet.h"
#include "core/processing_cycle.h"
#include "engines.h"
#include "scoring.h"
#include "test_sets.h"

namespace {

// Every allocation of the program is counted, to show that decoding makes none.
std::atomic<std::size_t> allocations{0};

}  // namespace

void* operator new(std::size_t size) {
    ++allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace keylark::accuracy {

namespace {

struct Row {
    std::string Set;
    std::string Target;
    std::string Classic;
    std::string Adaptive;
    std::string Met;  // whether the adaptive decoder meets the target
};

std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string Percent(double fraction) {
    return Format("%.2f %%", 100.0 * fraction);
}

SignalOptions Options(double wpm, double toneHz, std::optional<double> snrDb, std::uint32_t seed) {
    SignalOptions options;
    options.WordsPerMinute = wpm;
    options.ToneHz = toneHz;
    options.SnrDb = snrDb;
    options.Seed = seed;
    return options;
}

// About this many seconds of text at the speed (ten dots a character).
std::size_t CharactersFor(double seconds, double wpm) {
    return static_cast<std::size_t>(seconds * wpm / 12.0);
}

struct Tally {
    std::size_t Edits = 0;
    std::size_t Sent = 0;
    void Add(const std::string& decoded, const std::string& sent) {
        Edits += EditDistance(decoded, sent);
        Sent += NormalizeText(sent).size();
    }
    double Rate() const { return Sent == 0 ? 0.0 : static_cast<double>(Edits) / Sent; }
};

// CER over the recordings that make(i) builds for i = 0 .. count - 1.
Row CerRow(std::string set, double limit, std::size_t count,
           const std::function<Recording(std::size_t)>& make) {
    Tally classic, adaptive;
    for (std::size_t i = 0; i < count; ++i) {
        const Recording recording = make(i);
        classic.Add(DecodeClassic(recording.Samples), recording.Sent);
        adaptive.Add(DecodeAdaptive(recording.Samples), recording.Sent);
    }
    set += " (" + std::to_string(count) + (count == 1 ? " recording, " : " recordings, ") +
           std::to_string(adaptive.Sent) + " characters)";
    const bool hasTarget = limit > 0.0;
    return {set, hasTarget ? "CER ≤ " + Format("%g %%", 100.0 * limit) : "-",
            Percent(classic.Rate()), Percent(adaptive.Rate()),
            hasTarget ? (adaptive.Rate() <= limit ? "yes" : "**no**") : ""};
}

// Characters printed per minute where nothing was sent.
Row SilenceRow(std::string set, std::size_t count,
               const std::function<Recording(std::size_t)>& make) {
    std::size_t classic = 0, adaptive = 0;
    double minutes = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        const Recording recording = make(i);
        classic += CountCharacters(DecodeClassic(recording.Samples));
        adaptive += CountCharacters(DecodeAdaptive(recording.Samples));
        minutes += static_cast<double>(recording.Samples.size()) / 8000.0 / 60.0;
    }
    const double perMinute = adaptive / minutes;
    return {set, "≤ 1 character a minute", Format("%.1f a minute", classic / minutes),
            Format("%.1f a minute", perMinute), perMinute <= 1.0 ? "yes" : "**no**"};
}

// After the change, how many characters pass until the copy is right for good.
std::size_t CharactersToFollow(const std::string& decoded, const Recording& recording) {
    const std::vector<bool> right = CopiedRight(decoded, recording.Sent);
    std::size_t last = 0;
    for (std::size_t i = recording.ChangeAt; i < right.size(); ++i) {
        if (!right[i]) last = i - recording.ChangeAt + 1;
    }
    return last;
}

Row SpeedChangeRow(double from, double to) {
    const SignalOptions options = Options(from, 700.0, 20.0, 11);
    const Recording recording =
        SpeedChange(PracticeText(100, 3), PracticeText(100, 9), options, to);
    const std::string classic = DecodeClassic(recording.Samples);
    const std::string adaptive = DecodeAdaptive(recording.Samples);
    const std::size_t followed = CharactersToFollow(adaptive, recording);
    auto describe = [&](const std::string& decoded) {
        return std::to_string(CharactersToFollow(decoded, recording)) + " characters (CER " +
               Percent(static_cast<double>(EditDistance(decoded, recording.Sent)) /
                       NormalizeText(recording.Sent).size()) +
               ")";
    };
    return {
        Format("Speed change from %g", from) + Format(" to %g WPM within one recording, 20 dB", to),
        "followed within 5 characters", describe(classic), describe(adaptive),
        followed <= 5 ? "yes" : "**no**"};
}

double CpuSeconds(std::clock_t since) {
    return static_cast<double>(std::clock() - since) / CLOCKS_PER_SEC;
}

// One hour of audio through each decoder: a minute of 20 WPM in 10 dB of
// noise, sixty times over.
std::vector<Row> ThroughputRows() {
    const Recording minute =
        Keyed(PracticeText(CharactersFor(60.0, 20.0), 5), Options(20, 700, 10.0, 5));
    constexpr int Repeats = 60;
    const double audioSeconds = Repeats * static_cast<double>(minute.Samples.size()) / 8000.0;

    std::vector<std::int16_t> analysis(DefaultBlockLength);
    std::vector<double> envelope(DefaultBlockLength);
    auto classic = std::make_unique<Decoder>();
    classic->Buffers.AnalysisBuffer = analysis.data();
    classic->Buffers.EnvelopeArray = envelope.data();
    classic->State.RangeHigh = 32767;
    classic->State.RangeLow = -32768;
    DecoderOutlet outlet;
    std::size_t classicAllocations = allocations;
    std::clock_t start = std::clock();
    std::size_t filled = 0;
    for (int r = 0; r < Repeats; ++r) {
        for (const std::int16_t s : minute.Samples) {
            analysis[filled++] = s;
            if (filled < analysis.size()) continue;
            ProcessBlock(*classic, outlet);
            filled = 0;
        }
    }
    const double classicSeconds = CpuSeconds(start);
    classicAllocations = allocations - classicAllocations;

    std::size_t printed = 0;
    adaptive::AdaptiveDecoder decoder(
        {}, [&printed](std::string_view text) { printed += text.size(); });
    std::size_t adaptiveAllocations = allocations;
    start = std::clock();
    for (int r = 0; r < Repeats; ++r) decoder.Feed(minute.Samples);
    decoder.Flush();
    const double adaptiveSeconds = CpuSeconds(start);
    adaptiveAllocations = allocations - adaptiveAllocations;

    auto speed = [&](double seconds) {
        return Format("%.2f s", seconds) +
               Format(" (%.0f times real time)", audioSeconds / seconds);
    };
    const double perHour = adaptiveSeconds * 3600.0 / audioSeconds;
    return {
        {"CPU time for one hour of audio (20 WPM, 10 dB)", "under 2 s", speed(classicSeconds),
         speed(adaptiveSeconds), perHour < 2.0 ? "yes" : "**no**"},
        {"Allocations while decoding that hour", "none (flat memory)",
         std::to_string(classicAllocations), std::to_string(adaptiveAllocations),
         adaptiveAllocations == 0 ? "yes" : "**no**"},
    };
}

std::vector<Row> AllRows() {
    std::vector<Row> rows;
    const double tones[] = {300, 500, 700, 1000, 1500, 2000};
    for (const double wpm : {5.0, 10.0, 15.0, 20.0, 25.0, 30.0, 40.0, 50.0, 60.0}) {
        rows.push_back(
            CerRow(Format("Clean, %g WPM, tones 300 to 2000 Hz", wpm), 0.01, 6, [&](std::size_t i) {
                return Keyed(PracticeText(CharactersFor(90.0, wpm), 100 + i),
                             Options(wpm, tones[i], std::nullopt, 1));
            }));
    }
    rows.push_back(CerRow("Clean, 20 WPM, tones 150 and 2500 Hz", 0.01, 2, [](std::size_t i) {
        return Keyed(PracticeText(150, 200 + i),
                     Options(20, i == 0 ? 150.0 : 2500.0, std::nullopt, 1));
    }));
    for (const double snr : {20.0, 10.0, 6.0, 3.0, 0.0, -3.0}) {
        const double limit = snr == 3.0 ? 0.02 : snr == 0.0 ? 0.10 : 0.0;
        rows.push_back(CerRow(Format("20 WPM, 700 Hz, white noise, S/N %g dB in 500 Hz", snr),
                              limit, 5, [&](std::size_t i) {
                                  return Keyed(
                                      PracticeText(300, 300 + i),
                                      Options(20, 700, snr, 40 + static_cast<std::uint32_t>(i)));
                              }));
    }
    rows.push_back(SilenceRow("Noise alone, 60 s", 3, [](std::size_t i) {
        return NoiseAlone(60.0, Options(20, 700, 0.0, 60 + static_cast<std::uint32_t>(i)));
    }));
    rows.push_back(
        SilenceRow("Steady carrier, 60 s, clean and in 10 dB of noise", 2, [](std::size_t i) {
            return SteadyCarrier(60.0,
                                 Options(20, 700, i == 0 ? std::nullopt : std::optional(10.0), 70));
        }));
    const auto impaired = [](std::size_t i) {
        return Options(20, 700, 20.0, 80 + static_cast<std::uint32_t>(i));
    };
    rows.push_back(CerRow(
        "Hand-sent, every mark and gap jittered by up to 20 %, 20 dB", 0.05, 3,
        [&](std::size_t i) { return HandSent(PracticeText(300, 400 + i), impaired(i), 0.2); }));
    rows.push_back(
        CerRow("QSB, fading 20 dB with a 10 s period, 20 dB", 0.05, 3, [&](std::size_t i) {
            return Fading(PracticeText(300, 500 + i), impaired(i), 20.0, 10.0);
        }));
    rows.push_back(
        CerRow("Second signal 150 Hz above at -6 dB, 20 dB", 0.05, 3, [&](std::size_t i) {
            return WithSecondSignal(PracticeText(300, 600 + i), impaired(i), 150.0, -6.0);
        }));
    rows.push_back(CerRow("Impulse noise, 10 clicks a second at 4 times the tone, 20 dB", 0.05, 3,
                          [&](std::size_t i) {
                              return WithClicks(PracticeText(300, 700 + i), impaired(i), 10.0, 4.0);
                          }));
    rows.push_back(
        CerRow("Farnsworth, 25 WPM characters spaced as 10 WPM, 20 dB", 0.0, 3, [&](std::size_t i) {
            SignalOptions options = Options(25, 700, 20.0, 90 + static_cast<std::uint32_t>(i));
            options.CharacterGapDots = 9.0;
            options.WordGapDots = 21.0;
            return Keyed(PracticeText(200, 800 + i), options);
        }));
    rows.push_back(
        CerRow("Tone drifting 2 Hz a word from 600 Hz, 20 WPM, 20 dB", 0.0, 2, [&](std::size_t i) {
            return Drifting(PracticeText(300, 900 + i),
                            Options(20, 600, 20.0, 95 + static_cast<std::uint32_t>(i)), 2.0);
        }));
    rows.push_back(SpeedChangeRow(15.0, 30.0));
    rows.push_back(SpeedChangeRow(30.0, 15.0));
    for (Row& row : ThroughputRows()) rows.push_back(std::move(row));
    return rows;
}

std::string Table(const std::vector<Row>& rows) {
    std::ostringstream out;
    out << "# Decoder accuracy\n\n"
           "Made by `make accuracy` (the keylark-accuracy program) from the project's own "
           "generated recordings at 8000 Hz; every figure below is measured, none is copied.\n\n"
           "- Classic: the block decoder as the programs start it (no filter, sensitivity 0.5), "
           "`ProcessBlock` over 40960-sample blocks, the last block padded with silence and one "
           "block of silence after it; its text is the log.\n"
           "- Adaptive: `AdaptiveDecoder` with its defaults (tone and speed found by itself), fed "
           "the whole recording, then `Flush`.\n"
           "- CER: Levenshtein distance between the decoded and the sent text (uppercased, blanks "
           "collapsed) over the sent length, summed over the set's recordings.\n"
           "- S/N: tone power to noise power in a 500 Hz band.\n\n"
           "| Set | Target | Classic | Adaptive | Adaptive meets it |\n"
           "|---|---|---|---|---|\n";
    for (const Row& row : rows) {
        out << "| " << row.Set << " | " << row.Target << " | " << row.Classic << " | "
            << row.Adaptive << " | " << row.Met << " |\n";
    }
    return out.str();
}

}  // namespace

}  // namespace keylark::accuracy

int main(int argc, char** argv) {
    if (argc > 2) {
        std::cerr << "usage: keylark-accuracy [RESULTS.md]\n";
        return 2;
    }
    const std::string table = keylark::accuracy::Table(keylark::accuracy::AllRows());
    std::cout << table;
    if (argc == 2) {
        std::ofstream file(argv[1], std::ios::binary);
        file << table;
        if (!file.flush()) {
            std::cerr << "keylark-accuracy: cannot write " << argv[1] << "\n";
            return 1;
        }
    }
    return 0;
}
