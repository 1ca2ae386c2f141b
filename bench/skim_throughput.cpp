// keylark-skim's speed on the heaviest band it is built for: 192 kHz I/Q
// with 200 stations keying at once, decoded on 1, 2 and 4 threads, as times
// real time; and its memory, which does not grow with the input's length.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "signal/band_signal.h"
#include "skim/skimmer.h"

namespace {

using namespace keylark;

constexpr int Rate = 192000;
constexpr int Stations = 200;
constexpr double Seconds = 30.0;
constexpr double SpeedTarget = 10.0;  // times real time on one core

class Counter : public skim::SkimEventSink {
  public:
    void OnEvent(const skim::SkimEvent&) override { ++Events; }
    long Events = 0;
};

long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> value;
            return value;
        }
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

std::vector<std::complex<float>> Band() {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<KeyedSignal> stations;
    for (int i = 0; i < Stations; ++i) {
        KeyedSignal s;
        // Evenly spread with a little scatter: every station at least 60 Hz from the next.
        s.FrequencyHz = -95000.0 + 950.0 * i + 400.0 * unit(random);
        s.WordsPerMinute = 12.0 + 28.0 * unit(random);
        s.SnrDb = 5.0 + 25.0 * unit(random);
        s.StartSeconds = 0.2 * unit(random);
        s.Text = "CQ TEST K1ABC K1ABC 5NN 15 TU CQ TEST K1ABC K1ABC 5NN 15 TU CQ TEST K1ABC K1ABC TEST";
        stations.push_back(s);
    }
    BandOptions options;
    options.SampleRate = Rate;
    options.Iq = true;
    BandSignal band(options, stations, {});
    std::vector<std::complex<float>> samples(static_cast<std::size_t>(Seconds * Rate));
    band.Render(samples);
    return samples;
}

}  // namespace

int main() {
    const std::vector<std::complex<float>> samples = Band();
    std::printf("keylark-skim: %.0f s of 192 kHz I/Q, %d stations keying\n", Seconds, Stations);
    double oneThread = 0.0;
    for (const int threads : {1, 2, 4}) {
        const long before = ResidentKiB();
        Counter counter;
        skim::SkimSettings settings;
        settings.SampleRate = Rate;
        settings.Iq = true;
        settings.Threads = threads;
        std::size_t most = 0;
        rusage start{};
        getrusage(RUSAGE_SELF, &start);
        const auto begin = std::chrono::steady_clock::now();
        long peak = 0;
        {
            skim::Skimmer skimmer(settings, counter);
            constexpr std::size_t Piece = 8192;
            for (std::size_t at = 0; at < samples.size(); at += Piece) {
                skimmer.Feed(std::span(samples).subspan(at, std::min(Piece, samples.size() - at)));
                most = std::max(most, skimmer.ActiveChannels());
            }
            skimmer.Flush();
            peak = ResidentKiB();
        }
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        rusage end{};
        getrusage(RUSAGE_SELF, &end);
        const double cpu = static_cast<double>(end.ru_utime.tv_sec - start.ru_utime.tv_sec) +
                           1e-6 * static_cast<double>(end.ru_utime.tv_usec - start.ru_utime.tv_usec);
        std::printf("  %d thread%s: %.1f x real time (%.2f s wall, %.2f s CPU), %zu channels at most, "
                    "%ld events, %.1f MiB for the skimmer\n",
                    threads, threads == 1 ? " " : "s", Seconds / wall, wall, cpu, most, counter.Events,
                    static_cast<double>(peak - before) / 1024.0);
        if (threads == 1) oneThread = Seconds / wall;
    }
    // A figure is reported, never failed on: a shared machine's wall time varies.
    const double marginPercent = 100.0 * (oneThread - SpeedTarget) / SpeedTarget;
    std::printf("  target %.0f x real time on one thread: %s, %.1f x (%+.0f %%)\n", SpeedTarget,
                oneThread >= SpeedTarget ? "met" : "NOT MET", oneThread, marginPercent);
    return 0;
}
