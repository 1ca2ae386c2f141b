/*
 * Runs the development set's recordings through both decoders and turns what they print into table
 * rows. RealAudioRows first takes the stretches where nothing is keyed and counts the characters
 * each engine printed there, then the beacon recordings, whose text ScoreCycles aligns with the
 * known cycle. Both passes fetch from one map, so a recording named several times, as 50.wav is,
 * gets read and decoded once. The last column judges the adaptive engine alone; the classic one's
 * figures stand beside it for comparison.
 */
#include "real_audio.h"

#include <filesystem>
#include <iostream>
#include <map>
#include <span>
#include <string_view>

#include "development_set.h"
#include "engines.h"
#include "scoring.h"

namespace keylark::accuracy {

namespace {

// Turns sample counts into seconds, so it has to equal the rate at which ReadForEngine delivers.
constexpr double SampleRate = 8000.0;

// One cycle, without the blank that ScoreCycles puts between repeats. KD4YDD stands in it twice,
// and both copies must be right for a cycle to be intact.
constexpr std::string_view BeaconText = "HI HI DE KD4YDD BEACON EM84AB HI HI DE KD4YDD";
constexpr const char* BeaconFiles[] = {"20000226_045335.wav", "50.wav", "50Mhz-cw.wav"};

struct Decoded {
    double Seconds = 0.0;
    TimedText Classic;
    TimedText Adaptive;
};

// Characters other than blanks printed between the two times.
std::size_t PrintedBetween(const TimedText& timed, double from, double to) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < timed.Text.size(); ++i) {
        // The time is when the decoder printed the character, not when it was keyed: 96000 samples
        // fed is 12.0 s. Both ends of the stretch count as inside.
        const double at = static_cast<double>(timed.PrintedAt[i]) / SampleRate;
        if (at >= from && at <= to && timed.Text[i] != ' ') ++count;
    }
    return count;
}

// Divides by seconds, so the stretch must have a length. 3 characters in 90 s give "2.0 a minute
// (3)".
std::string PerMinute(std::size_t characters, double seconds) {
    return Format("%.1f a minute", 60.0 * static_cast<double>(characters) / seconds) +
           " (" + std::to_string(characters) + ")";
}

std::string Describe(const std::string& text) {
    // Scored twice: a misplaced blank costs edits only in the first figure, while the cycle count
    // and the intact words come from the scoring without blanks.
    const CycleScore blanks = ScoreCycles(text, BeaconText, {}, true);
    const CycleScore bare = ScoreCycles(text, BeaconText, {"KD4YDD", "EM84AB"}, false);
    if (bare.Cycles == 0) return "no full cycle copied";
    // The blanks can move the ends of the alignment past a cycle's edge.
    const std::string withBlanks = blanks.Cycles == 0 ? "-" : Percent(blanks.Rate());
    return withBlanks + " (" + Percent(bare.Rate()) + " without blanks), intact in " +
           std::to_string(bare.Intact) + " of " + std::to_string(bare.Cycles) + " cycles";
}

}  // namespace

std::vector<Row> RealAudioRows(const std::string& folder) {
    namespace fs = std::filesystem;
    std::map<std::string, Decoded> decoded;
    auto get = [&](const std::string& file) -> const Decoded* {
        const fs::path path = fs::path(folder) / file;
        if (!fs::exists(path)) return nullptr;
        // Only a newly added entry is decoded. The pointer handed out stays valid while later
        // files are added, since a std::map does not move its elements.
        auto [it, added] = decoded.try_emplace(file);
        if (added) {
            const std::vector<std::int16_t> samples = ReadForEngine(path.string());
            it->second.Seconds = static_cast<double>(samples.size()) / SampleRate;
            it->second.Classic = DecodeClassicTimed(samples);
            it->second.Adaptive = DecodeAdaptiveTimed(samples);
        }
        return &it->second;
    };
    // Tested before any file is looked up, so a missing folder gives one row instead of one for
    // each recording.
    if (!fs::is_directory(folder)) {
        std::cerr << "keylark-accuracy: no development set at " << folder
                  << ": its rows are skipped\n";
        return {{"Development set (real receiver audio): not found at " + folder +
                     ", rows skipped",
                 "-", "-", "-", ""}};
    }

    std::vector<Row> rows;
    std::size_t classicTotal = 0, adaptiveTotal = 0;
    double totalSeconds = 0.0;
    for (const QuietStretch& stretch : NoKeying) {
        const Decoded* d = get(stretch.File);
        if (d == nullptr) {
            rows.push_back({std::string("Real audio ") + stretch.File + ": missing, skipped", "-",
                            "-", "-", ""});
            continue;
        }
        // For 50.wav from 44.0 to -1.0 this counts from 46.0 s, the keying's tail left out, to the
        // recording's end.
        const double to = stretch.To < 0.0 ? d->Seconds : stretch.To;
        const double from = CountedFrom(stretch);
        const double seconds = to - from;
        const std::size_t classic = PrintedBetween(d->Classic, from, to);
        const std::size_t adaptive = PrintedBetween(d->Adaptive, from, to);
        classicTotal += classic;
        adaptiveTotal += adaptive;
        totalSeconds += seconds;
        // A stretch that starts the recording allows no character at all. The others allow one a
        // minute, compared without dividing: in 90 s one character passes (60 <= 90) and two fail
        // (120).
        rows.push_back(
            {std::string("Real audio, nothing keyed: ") + stretch.File + Format(", %.0f", from) +
                 Format(" to %.0f s, ", to) + stretch.What,
             stretch.From == 0.0 ? "nothing printed" : "≤ 1 character a minute",
             PerMinute(classic, seconds), PerMinute(adaptive, seconds),
             (stretch.From == 0.0 ? adaptive == 0 : adaptive * 60.0 <= seconds) ? "yes"
                                                                                 : "**no**"});
    }
    // With no recording found there is no time to divide by, and no sum row.
    if (totalSeconds > 0.0) {
        rows.push_back({Format("Real audio, every stretch above with nothing keyed (%.0f s)",
                               totalSeconds),
                        "≤ 1 character a minute", PerMinute(classicTotal, totalSeconds),
                        PerMinute(adaptiveTotal, totalSeconds),
                        adaptiveTotal * 60.0 <= totalSeconds ? "yes" : "**no**"});
    }
    for (const char* file : BeaconFiles) {
        const Decoded* d = get(file);
        if (d == nullptr) {
            rows.push_back(
                {std::string("Real audio beacon ") + file + ": missing, skipped", "-", "-", "-", ""});
            continue;
        }
        const CycleScore bare =
            ScoreCycles(d->Adaptive.Text, BeaconText, {"KD4YDD", "EM84AB"}, false);
        // Cycles > 0 is asked for separately because 0 intact of 0 cycles would otherwise pass as
        // equal.
        rows.push_back({std::string("Real audio, the beacon ") + file +
                            " against its text, CER from the first full cycle on",
                        "CER ≤ 2 % without blanks, KD4YDD and EM84AB intact in every cycle",
                        Describe(d->Classic.Text), Describe(d->Adaptive.Text),
                        bare.Rate() <= 0.02 && bare.Cycles > 0 && bare.Intact == bare.Cycles
                            ? "yes"
                            : "**no**"});
    }
    return rows;
}

}  // namespace keylark::accuracy
