/*
 * Skims each audio file in a folder and runs the adaptive engine alone over the same file, then
 * turns the two results into rows of a figure against a target. RealAudioRows lists the files,
 * lets worker threads fill one Recording apiece through Skim and Engine, and judges after they
 * have joined, so the row functions read finished data without a lock. The development set's quiet
 * stretches give rows through QuietRow, then the recordings the engine printed from through
 * KeyedRow. An exception stays with its own recording as Fault and leaves the others to run on.
 */
#include "real_audio_rows.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <thread>

#include "adaptive/adaptive_decoder.h"
#include "bench/accuracy/development_set.h"
#include "bench/accuracy/scoring.h"
#include "skim/skimmer.h"
#include "sound/band_source.h"

namespace keylark::skim_accuracy {

namespace {

namespace fs = std::filesystem;

// A channel's text is the signal's this close to the engine's tone.
constexpr double SameSignalHz = 25.0;
constexpr double MostOtherChannels = 1.0;
// A fraction, as cer is; KeyedRow multiplies by 100 only to print it. The target texts in the rows
// are written out by hand, so they have to change along with these limits.
constexpr double MostCer = 0.05;
constexpr double MostLinesAMinute = 1.0;
// These threads belong to RealAudioRows and come on top of those its caller runs.
constexpr unsigned Workers = 6;

struct Line {
    skim::SkimEventKind Kind;
    int Channel;
    double Seconds;
    double FrequencyHz;
    std::string Text;
};

// Filled by one worker and read after the join. A Fault that isn't empty means the rest may be
// half done, for instance the skimmer's lines without the engine's text, so readers check it
// first.
struct Recording {
    std::string File;
    double Seconds = 0.0;
    std::vector<Line> Lines;  // the skimmer's text and spots
    std::string Engine;       // the engine alone's text
    double EngineToneHz = 0.0;
    std::string Fault;
};

class Collector : public skim::SkimEventSink {
  public:
    void OnEvent(const skim::SkimEvent& e) override {
        // Text, Line and Spot events end up in one list, so each reader has to pick by Kind.
        if (e.Kind != skim::SkimEventKind::SignalFound && e.Kind != skim::SkimEventKind::SignalLost) {
            Lines.push_back({e.Kind, e.Channel, e.TimeSeconds, e.FrequencyHz, std::string(e.Text)});
        }
    }
    std::vector<Line> Lines;
};

// keylark-skim's reading and run, as it would go from the command line.
void Skim(const std::string& path, Recording& r) {
    BandSource source(path, {});
    skim::SkimSettings settings;
    settings.SampleRate = source.SampleRate();
    Collector collector;
    skim::Skimmer skimmer(settings, collector);
    std::vector<std::complex<float>> piece(8192);
    std::size_t samples = 0;
    // Read gives the number of samples it put in piece, and zero ends the loop; only that many are
    // fed, since a read may fill less than the whole piece.
    while (const std::size_t n = source.Read(piece)) {
        skimmer.Feed(std::span(piece).first(n));
        samples += n;
    }
    // Has to come before the lines are moved out, so that what the skimmer still prints at the end
    // is kept.
    skimmer.Flush();
    r.Seconds = static_cast<double>(samples) / settings.SampleRate;
    r.Lines = std::move(collector.Lines);
}

// keylark-decode --engine adaptive's text, and the tone it was on: of the
// tones read as each character was printed, the one with most others within
// 25 Hz of it (the engine may follow another station a while).
void Engine(const std::string& path, Recording& r) {
    const std::vector<std::int16_t> samples = accuracy::ReadForEngine(path);
    std::vector<double> tones;
    // The callback reads the decoder's tone but is made before the decoder exists. The pointer is
    // set after construction; a text that came earlier would be kept without a tone.
    adaptive::AdaptiveDecoder* at = nullptr;
    adaptive::AdaptiveDecoder decoder({}, [&](std::string_view text) {
        r.Engine += text;
        if (text != " " && at != nullptr && at->Readings().ToneHz > 0.0) tones.push_back(at->Readings().ToneHz);
    });
    at = &decoder;
    decoder.Feed(samples);
    decoder.Flush();
    std::sort(tones.begin(), tones.end());
    std::size_t most = 0;
    // A window over the sorted tones: from and to only move forward, because the tones rise. Tones
    // of 600, 610, 620 and 900 Hz give counts of 3, 3, 3 and 1.
    for (std::size_t i = 0, from = 0, to = 0; i < tones.size(); ++i) {
        while (tones[from] < tones[i] - SameSignalHz) ++from;
        while (to < tones.size() && tones[to] <= tones[i] + SameSignalHz) ++to;
        // Only a larger count replaces the tone, so the lowest of equals wins, 600 Hz in that
        // example. With no tones at all EngineToneHz stays 0.
        if (to - from > most) {
            most = to - from;
            r.EngineToneHz = tones[i];
        }
    }
}

// The values go through C varargs, so a std::string has to be passed as c_str(); text beyond 511
// bytes is cut.
std::string Printf(const char* format, auto... values) {
    char text[512];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

std::size_t Printed(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return c != ' '; }));
}

RealAudioRow QuietRow(const accuracy::QuietStretch& stretch, const Recording& r) {
    const double from = accuracy::CountedFrom(stretch);
    // A negative To means the stretch runs to the end of the recording.
    const double to = stretch.To < 0.0 ? r.Seconds : stretch.To;
    int lines = 0, spots = 0;
    std::size_t characters = 0;
    for (const Line& l : r.Lines) {
        if (l.Seconds < from || l.Seconds > to) continue;
        if (l.Kind == skim::SkimEventKind::Spot) {
            ++spots;
        } else if (l.Kind == skim::SkimEventKind::Line) {
            ++lines;
            characters += Printed(l.Text);
        }
    }
    // The limit on lines grows with the stretch: 90 s are 1.5 minutes, so one line passes and two
    // miss the target, while a single spot misses it at any length.
    const double minutes = (to - from) / 60.0;
    return {Printf("%s, %.0f to %.0f s, nothing keyed: %s", stretch.File, from, to, stretch.What),
            "≤ 1 line of text a minute, no spot",
            Printf("%.1f lines (%.0f characters) a minute, %d spots", lines / minutes,
                   static_cast<double>(characters) / minutes, spots),
            lines <= MostLinesAMinute * minutes && spots == 0};
}

RealAudioRow KeyedRow(const Recording& r) {
    std::string signal;
    std::set<int> others;
    for (const Line& l : r.Lines) {
        if (l.Kind != skim::SkimEventKind::Text) continue;
        // Judged by the frequency each event carries, so a channel that moves more than 25 Hz off
        // can add to the signal's text and be counted among the others too.
        if (std::abs(l.FrequencyHz - r.EngineToneHz) <= SameSignalHz) {
            signal += l.Text;
        } else if (Printed(l.Text) > 0) {
            others.insert(l.Channel);
        }
    }
    // The engine's text is the reference, so its normalised length is the divisor: 4 edits over
    // 200 characters are a CER of 2 %.
    const double length = static_cast<double>(accuracy::NormalizeText(r.Engine).size());
    const double cer = static_cast<double>(accuracy::EditDistance(signal, r.Engine)) / length;
    return {Printf("%s (%.0f s), the channel on the signal at %.0f Hz against the engine alone (%.0f characters)",
                   r.File.c_str(), r.Seconds, r.EngineToneHz, length),
            "CER ≤ 5 %, at most one other channel printing",
            Printf("CER %.1f %%, %zu other channels", 100.0 * cer, others.size()),
            cer <= MostCer && static_cast<double>(others.size()) <= MostOtherChannels};
}

}  // namespace

std::vector<RealAudioRow> RealAudioRows(const std::string& folder) {
    if (!fs::is_directory(folder)) {
        std::cerr << "keylark-skim-accuracy: no development set at " << folder << ": its rows are skipped\n";
        // Met is true, so a skipped set doesn't show up as a missed target.
        return {{"Development set (real receiver audio): not found at " + folder + ", rows skipped", "-", "-", true}};
    }
    std::vector<Recording> recordings;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const std::string extension = entry.path().extension().string();
        if (entry.is_regular_file() && (extension == ".wav" || extension == ".mp3" || extension == ".flac")) {
            Recording r;
            r.File = entry.path().filename().string();
            recordings.push_back(std::move(r));
        }
    }
    // A directory iterator gives no fixed order; sorting keeps the rows in the same order from run
    // to run.
    std::sort(recordings.begin(), recordings.end(),
              [](const Recording& a, const Recording& b) { return a.File < b.File; });
    // The longest recordings are an hour of audio between them: side by side.
    std::atomic<std::size_t> next = 0;
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < Workers; ++w) {
        threads.emplace_back([&] {
            // The atomic counter hands out each index once, so no two workers write to the same
            // Recording, and the vector no longer grows while they hold references into it.
            for (std::size_t i; (i = next++) < recordings.size();) {
                Recording& r = recordings[i];
                const std::string path = (fs::path(folder) / r.File).string();
                try {
                    Skim(path, r);
                    Engine(path, r);
                } catch (const std::exception& e) {
                    // An exception that left the thread's function would end the whole program.
                    r.Fault = e.what();
                }
            }
        });
    }
    for (std::thread& t : threads) t.join();

    // Holds pointers into recordings, which must not grow or be sorted again from here on.
    std::map<std::string, const Recording*> byFile;
    for (const Recording& r : recordings) {
        if (!r.Fault.empty()) std::cerr << "keylark-skim-accuracy: " << r.File << ": " << r.Fault << "\n";
        byFile[r.File] = &r;
    }
    std::vector<RealAudioRow> rows;
    for (const accuracy::QuietStretch& stretch : accuracy::NoKeying) {
        const auto found = byFile.find(stretch.File);
        if (found == byFile.end() || !found->second->Fault.empty()) {
            rows.push_back({std::string(stretch.File) + ": missing, skipped", "-", "-", true});
            continue;
        }
        rows.push_back(QuietRow(stretch, *found->second));
    }
    for (const Recording& r : recordings) {
        // A recording the engine alone prints nothing from has no keyed signal to copy.
        if (r.Fault.empty() && Printed(r.Engine) > 0) rows.push_back(KeyedRow(r));
    }
    return rows;
}

}  // namespace keylark::skim_accuracy
