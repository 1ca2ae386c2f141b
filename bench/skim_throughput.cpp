// keylark-skim's speed on 192 kHz I/Q: a busy band of 200 stations on one
// thread, and the heaviest band it is built for, 1000 stations keying at
// once, on 1, 2, 4 and 8 threads, as times real time, with the CPU time
// beside the wall time (a shared machine's wall time varies); and its
// memory, which does not grow with the input's length: --hour feeds the
// whole band over and over for an hour of input and prints the memory every
// ten minutes. --busy decodes the 200 stations alone.
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "signal/band_signal.h"
#include "skim/skimmer.h"

namespace {

using namespace keylark;

constexpr int Rate = 192000;
constexpr double Seconds = 30.0;
// Times real time on one core.
struct Load {
    int Stations;
    double SpeedTarget;
};
constexpr Load Busy{200, 10.0};
constexpr Load Contest{1000, 2.0};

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

std::vector<std::complex<float>> Band(int count) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<KeyedSignal> stations;
    const double spacing = 190000.0 / count;
    for (int i = 0; i < count; ++i) {
        KeyedSignal s;
        // Evenly spread with a little scatter: every station at least 100 Hz from the next.
        s.FrequencyHz = -95000.0 + spacing * i + (spacing - 100.0) * unit(random);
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

// The heap in use, in bytes: what a skimmer holds, whether or not its pages
// have been touched or were the heap's already.
double HeapBytes() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

// What a skimmer allocates when it is made (and never more): at each rate,
// with its pool of channels for the whole band.
void MemoryByRate() {
    struct Rate {
        int Hz;
        bool Iq;
    };
    for (const Rate r : {Rate{8000, false}, Rate{48000, false}, Rate{48000, true}, Rate{96000, true}, Rate{192000, true}}) {
        Counter counter;
        skim::SkimSettings settings;
        settings.SampleRate = r.Hz;
        settings.Iq = r.Iq;
        const double before = HeapBytes();
        const skim::Skimmer skimmer(settings, counter);
        std::printf("  %3d kHz %s: %4zu channels, %.1f MiB\n", r.Hz / 1000, r.Iq ? "I/Q " : "real", skimmer.PoolChannels(),
                    (HeapBytes() - before) / (1024.0 * 1024.0));
    }
}

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// The band fed again and again for an hour of input, on 8 threads; the
// skimmer's memory every ten minutes of it.
void MemoryOverAnHour(const std::vector<std::complex<float>>& samples) {
    Counter counter;
    skim::SkimSettings settings;
    settings.SampleRate = Rate;
    settings.Iq = true;
    settings.Threads = 8;
    const long before = ResidentKiB();
    skim::Skimmer skimmer(settings, counter);
    std::printf("  an hour of input on 8 threads: %.1f MiB when made\n", static_cast<double>(ResidentKiB() - before) / 1024.0);
    const auto begin = std::chrono::steady_clock::now();
    constexpr int Repeats = static_cast<int>(3600.0 / Seconds);
    constexpr int EveryTenMinutes = static_cast<int>(600.0 / Seconds);
    for (int r = 1; r <= Repeats; ++r) {
        constexpr std::size_t Piece = 8192;
        for (std::size_t at = 0; at < samples.size(); at += Piece) {
            skimmer.Feed(std::span(samples).subspan(at, std::min(Piece, samples.size() - at)));
        }
        if (r % EveryTenMinutes == 0) {
            std::printf("  after %2.0f min: %.1f MiB, %ld events, %.1f x real time\n", r * Seconds / 60.0,
                        static_cast<double>(ResidentKiB() - before) / 1024.0, counter.Events,
                        r * Seconds / std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
            std::fflush(stdout);
        }
    }
    skimmer.Flush();
}

// Decodes the band on so many threads; its speed as times real time (wall).
double Run(const std::vector<std::complex<float>>& samples, int threads) {
    const long before = ResidentKiB();
    Counter counter;
    skim::SkimSettings settings;
    settings.SampleRate = Rate;
    settings.Iq = true;
    settings.Threads = threads;
    std::size_t most = 0, pool = 0;
    const double cpuBefore = CpuSeconds();
    const auto begin = std::chrono::steady_clock::now();
    long peak = 0;
    {
        skim::Skimmer skimmer(settings, counter);
        pool = skimmer.PoolChannels();
        constexpr std::size_t Piece = 8192;
        for (std::size_t at = 0; at < samples.size(); at += Piece) {
            skimmer.Feed(std::span(samples).subspan(at, std::min(Piece, samples.size() - at)));
            most = std::max(most, skimmer.ActiveChannels());
        }
        skimmer.Flush();
        peak = ResidentKiB();
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    const double cpu = CpuSeconds() - cpuBefore;
    std::printf("  %d thread%s: %.1f x real time (%.2f s wall, %.2f s CPU, %.1f x real time in CPU), "
                "%zu channels at most of %zu, %ld events, %.1f MiB for the skimmer\n",
                threads, threads == 1 ? " " : "s", Seconds / wall, wall, cpu, Seconds / cpu, most, pool,
                counter.Events, static_cast<double>(peak - before) / 1024.0);
    std::fflush(stdout);
    return Seconds / wall;
}

// A figure is reported, never failed on: a shared machine's wall time varies.
void Report(const Load& load, double oneThread) {
    const double marginPercent = 100.0 * (oneThread - load.SpeedTarget) / load.SpeedTarget;
    std::printf("  target with %d stations %.0f x real time on one thread: %s, %.1f x (%+.0f %%)\n", load.Stations,
                load.SpeedTarget, oneThread >= load.SpeedTarget ? "met" : "NOT MET", oneThread, marginPercent);
}

}  // namespace

int main(int argc, char** argv) {
    std::printf("keylark-skim's memory when made:\n");
    MemoryByRate();
    const std::string_view mode = argc > 1 ? argv[1] : "";
    const bool hour = mode == "--hour";
    const bool busy = mode == "--busy";
    if (!hour) {
        std::printf("keylark-skim: %.0f s of 192 kHz I/Q, %d stations keying\n", Seconds, Busy.Stations);
        Report(Busy, Run(Band(Busy.Stations), 1));
        if (busy) return 0;
    }
    const std::vector<std::complex<float>> samples = Band(Contest.Stations);
    std::printf("keylark-skim: %.0f s of 192 kHz I/Q, %d stations keying\n", Seconds, Contest.Stations);
    if (hour) {
        MemoryOverAnHour(samples);
        return 0;
    }
    double oneThread = 0.0;
    for (const int threads : {1, 2, 4, 8}) {
        const double speed = Run(samples, threads);
        if (threads == 1) oneThread = speed;
    }
    Report(Contest, oneThread);
    return 0;
}
