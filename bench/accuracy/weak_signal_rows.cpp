#include "weak_signal_rows.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numeric>
#include <sstream>
#include <thread>

#include "engines.h"
#include "scoring.h"
#include "snr_curves.h"
#include "test_sets.h"

namespace keylark::accuracy {

namespace {

// Each point: 20 recordings of 40 groups (4000 signs, so that the ideal
// receiver's 1 % point is known within about 0.2 dB), each at its own tone;
// the same texts, tones and noise at every S/N of a speed, so that the curves
// between the points are smooth.
constexpr std::size_t Recordings = 20;
constexpr std::size_t GroupsPerRecording = 40;
// The tone's peak, well under full scale: at these S/N the noise in the
// whole 4 kHz band is up to 8 times the tone's power in 500 Hz, and at the
// programs' usual 0.5 it would be clipped.
constexpr double Amplitude = 0.03;

struct Target {
    double SnrDb;
    double Cer;
};

struct Speed {
    double Wpm;
    std::vector<double> SnrDb;
    // Weaker points for the ideal receiver alone, which copies far below
    // where the engines' rows end: its 1 % and 10 % points are known there.
    std::vector<double> IdealOnlySnrDb;
    std::vector<Target> Targets;
    // The engine's 1 % point within this many dB of the ideal receiver's; 0: none.
    double WithinDbOfIdeal;
    std::uint32_t Seed;
};

// 20 WPM in 1 dB steps across the ideal receiver's and the engines' knees;
// at 12 and 35 WPM three points of the same region (about +1, -2 and -5 dB
// at 20 WPM) shifted by 10 log10(WPM / 20) dB, as a dot's energy goes with
// its length: -2.2 dB and +2.4 dB.
const Speed Speeds[] = {
    {20.0, {2, 1, 0, -1, -2, -3, -4, -5}, {-6, -7}, {{-1, 0.01}, {-2, 0.02}, {-4, 0.10}}, 0.0, 3000},
    {12.0, {-1, -4, -7}, {-10}, {}, 2.0, 3100},
    {35.0, {3.5, 0.5, -2.5}, {-5.5}, {}, 2.0, 3200},
};

struct PointTallies {
    Tally Classic, Adaptive, Ideal;
};

PointTallies Measure(double wpm, double snrDb, std::uint32_t seed, bool idealOnly) {
    PointTallies tallies;
    for (std::size_t i = 0; i < Recordings; ++i) {
        const auto recordingSeed = seed + static_cast<std::uint32_t>(i);
        SignalOptions options;
        options.WordsPerMinute = wpm;
        // A tone from 500 to 900 Hz, fixed by the seed: Knuth's multiplicative
        // hash spreads neighbouring seeds over the range.
        options.ToneHz =
            500.0 + 400.0 * static_cast<double>(recordingSeed * 2654435761U) / 4294967296.0;
        options.Amplitude = Amplitude;
        options.SnrDb = snrDb;
        options.Seed = recordingSeed;
        const ToldRecording recording = Groups(GroupsPerRecording, options);
        const std::string& sent = recording.Keyed.Sent;
        if (!idealOnly) {
            tallies.Classic.Add(DecodeClassic(recording.Keyed.Samples), sent);
            tallies.Adaptive.Add(DecodeAdaptive(recording.Keyed.Samples), sent);
        }
        tallies.Ideal.Add(IdealCopy(recording.Keyed.Samples, recording.Told), sent);
    }
    return tallies;
}

std::string SetName(double wpm, double snrDb, const Tally& tally) {
    std::ostringstream name;
    name << "Groups of five random characters (A-Z, 0-9), " << wpm
         << " WPM, tones 500 to 900 Hz, white noise, S/N " << snrDb << " dB in 500 Hz ("
         << Recordings << " recordings, " << tally.Sent << " characters)";
    return name.str();
}

struct Point {
    const Speed* At;
    double SnrDb;
    bool IdealOnly;
};

// Every point's tallies, on as many threads as given: each point stands alone
// and its figures come from its seeds, whichever thread measures it.
std::vector<PointTallies> MeasureAll(const std::vector<Point>& points, unsigned jobs) {
    std::vector<PointTallies> tallies(points.size());
    // The slowest speeds' recordings are the longest: those first, so that
    // no thread is left with one at the end.
    std::vector<std::size_t> order(points.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return points[a].At->Wpm < points[b].At->Wpm;
    });
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t n; (n = next++) < order.size();) {
            const Point& point = points[order[n]];
            tallies[order[n]] = Measure(point.At->Wpm, point.SnrDb, point.At->Seed, point.IdealOnly);
        }
    };
    std::vector<std::thread> threads;
    for (unsigned j = 1; j < jobs; ++j) threads.emplace_back(work);
    work();
    for (std::thread& thread : threads) thread.join();
    return tallies;
}

}  // namespace

WeakSignalFigures WeakSignalRows(unsigned jobs) {
    std::vector<Point> points;
    for (const Speed& speed : Speeds) {
        for (const double snr : speed.SnrDb) points.push_back({&speed, snr, false});
        for (const double snr : speed.IdealOnlySnrDb) points.push_back({&speed, snr, true});
    }
    const std::vector<PointTallies> measured = MeasureAll(points, jobs);
    std::size_t nextPoint = 0;
    WeakSignalFigures figures;
    std::ostringstream reach;
    reach << "| Groups | CER reached | Ideal receiver | Adaptive | Adaptive's loss | Classic | "
             "Classic's loss | Target | Adaptive meets it |\n"
             "|---|---|---|---|---|---|---|---|---|\n";
    for (const Speed& speed : Speeds) {
        std::vector<CurvePoint> classic, adaptive, ideal;
        for (const double snr : speed.SnrDb) {
            const PointTallies& tallies = measured[nextPoint++];
            classic.push_back({snr, tallies.Classic.Rate()});
            adaptive.push_back({snr, tallies.Adaptive.Rate()});
            ideal.push_back({snr, tallies.Ideal.Rate()});
            Row row{SetName(speed.Wpm, snr, tallies.Adaptive), "-", Percent(tallies.Classic.Rate()),
                    Percent(tallies.Adaptive.Rate()),          "",  Percent(tallies.Ideal.Rate())};
            for (const Target& target : speed.Targets) {
                if (target.SnrDb != snr) continue;
                row.Target = "CER ≤ " + Format("%g %%", 100.0 * target.Cer);
                row.Met = tallies.Adaptive.Rate() <= target.Cer ? "yes" : "**no**";
            }
            figures.Rows.push_back(std::move(row));
        }
        for (const double snr : speed.IdealOnlySnrDb) ideal.push_back({snr, measured[nextPoint++].Ideal.Rate()});
        for (const double level : {0.01, 0.10}) {
            const Reach byIdeal = WhereCerReaches(ideal, level);
            const Reach byAdaptive = WhereCerReaches(adaptive, level);
            const Reach byClassic = WhereCerReaches(classic, level);
            std::string target = "-", met;
            if (speed.WithinDbOfIdeal > 0.0 && level == 0.01) {
                target = Format("within %g dB of the ideal receiver", speed.WithinDbOfIdeal);
                const bool within =
                    byAdaptive.HighestDb - byIdeal.LowestDb <= speed.WithinDbOfIdeal;
                met = within ? "yes" : "**no**";
            }
            reach << "| " << speed.Wpm << " WPM | " << Format("%g %%", 100.0 * level) << " | "
                  << DescribeReach(byIdeal) << " | " << DescribeReach(byAdaptive) << " | "
                  << DescribeLoss(byAdaptive, byIdeal) << " | " << DescribeReach(byClassic) << " | "
                  << DescribeLoss(byClassic, byIdeal) << " | " << target << " | " << met << " |\n";
        }
    }
    figures.ReachTable = reach.str();
    return figures;
}

}  // namespace keylark::accuracy
