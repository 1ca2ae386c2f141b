// keylark-decode over generated recordings of one and of ten hours of 20 WPM
// CW in noise, as a user runs it: CPU time against the sound's duration,
// peak memory, and whether that memory grows with the length of the input;
// then the adaptive engine's CPU over the hour.
#include <fcntl.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "signal/morse_signal.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr std::int32_t SampleRate = 8000;
constexpr double Wpm = 20.0;
constexpr double SnrDb = 20.0;
// Targets: one hour decoded in under 0.36 s of CPU; under 16 MiB at any length.
constexpr double SpeedTarget = 10000.0;
constexpr double MemoryTargetMiB = 16.0;

// Words of a contact, drawn in a fixed order so every run keys the same text.
constexpr std::array<const char*, 24> Vocabulary{
    "CQ",  "DE",   "K1ABC", "W9XYZ", "G4FGH",  "TU", "73",    "RST", "599", "5NN", "NAME", "BOB",
    "QTH", "OHIO", "RIG",   "ANT",   "DIPOLE", "WX", "SUNNY", "ES",  "PSE", "K",   "AR",   "SK"};

std::vector<std::string> MessageWords(std::size_t count) {
    std::vector<std::string> words;
    std::uint32_t x = 12345;
    for (std::size_t i = 0; i < count; ++i) {
        x = x * 1664525u + 1013904223u;
        words.emplace_back(Vocabulary[(x >> 16) % Vocabulary.size()]);
    }
    return words;
}

// Keys ten words at a time, so generating ten hours needs no more memory than
// one; the lead and trail of each piece make the word gap between pieces.
// Returns the words keyed.
std::vector<std::string> Generate(const fs::path& path, double hours) {
    const auto total = static_cast<std::size_t>(hours * 3600 * SampleRate);
    SF_INFO info{};
    info.samplerate = SampleRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) throw std::runtime_error(path.string() + ": " + sf_strerror(nullptr));

    keylark::SignalOptions options;
    options.WordsPerMinute = Wpm;
    options.SnrDb = SnrDb;
    options.LeadSeconds = options.TrailSeconds = 3.5 * 1.2 / Wpm;
    const std::vector<std::string> pool = MessageWords(static_cast<std::size_t>(hours * 60 * Wpm));
    std::vector<std::string> keyed;
    std::size_t written = 0;
    for (std::size_t first = 0; first < pool.size(); first += 10) {
        std::string text;
        for (std::size_t i = first; i < std::min(first + 10, pool.size()); ++i) {
            text += pool[i] + " ";
        }
        options.Seed = static_cast<std::uint32_t>(first + 1);
        const std::vector<std::int16_t> piece = keylark::KeyText(text, options);
        if (written + piece.size() > total) break;
        sf_write_short(file, piece.data(), static_cast<sf_count_t>(piece.size()));
        written += piece.size();
        keyed.insert(keyed.end(), pool.begin() + first,
                     pool.begin() + std::min(first + 10, pool.size()));
    }
    // Noise alone up to the full length.
    options.LeadSeconds = static_cast<double>(total - written) / SampleRate;
    options.TrailSeconds = 0.0;
    const std::vector<std::int16_t> rest = keylark::KeyText("", options);
    sf_write_short(file, rest.data(), static_cast<sf_count_t>(rest.size()));
    sf_close(file);
    return keyed;
}

struct Measured {
    double cpuSeconds;
    double wallSeconds;
    double maxRssMiB;
    int status;
};

// Words of the keyed text found in the decoded text, in order (longest common subsequence).
std::size_t WordsInOrder(const std::vector<std::string>& keyed,
                         const std::vector<std::string>& decoded) {
    std::vector<std::size_t> row(decoded.size() + 1, 0);
    for (const std::string& k : keyed) {
        std::size_t diagonal = 0;
        for (std::size_t j = 1; j <= decoded.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = k == decoded[j - 1] ? diagonal + 1 : std::max(row[j], row[j - 1]);
            diagonal = above;
        }
    }
    return row.back();
}

// Starts a program and waits for it; its CPU time and peak memory from wait4.
// Linux counts a child's memory from before its exec too, so the spawning
// process is kept small: the recordings are made by a child of their own.
Measured Spawn(std::vector<std::string> args, const fs::path& stdoutPath) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        throw std::runtime_error("cannot start " + args[0]);
    }
    int wait = 0;
    rusage usage{};
    wait4(pid, &wait, 0, &usage);
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    posix_spawn_file_actions_destroy(&actions);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return {seconds(usage.ru_utime) + seconds(usage.ru_stime), wall.count(),
            usage.ru_maxrss / 1024.0, WIFEXITED(wait) ? WEXITSTATUS(wait) : -1};
}

std::vector<std::string> ReadWords(const fs::path& path) {
    std::ifstream in(path);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

}  // namespace

// bench_decode_throughput [--generate HOURS WAV WORDS]
int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--generate") {
        std::ofstream out(argv[4]);
        for (const std::string& w : Generate(argv[3], std::stod(argv[2]))) out << w << '\n';
        return 0;
    }
    const fs::path dir = KEYLARK_BENCH_DATA;
    fs::create_directories(dir);
    std::printf(
        "keylark-decode over %.0f WPM CW at %.0f dB S/N (500 Hz band), %d Hz 16-bit mono WAV\n",
        Wpm, SnrDb, static_cast<int>(SampleRate));
    const std::array<double, 2> lengths{1.0, 10.0};
    std::array<Measured, 2> runs{};
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        const std::string name = "cw-" + std::to_string(static_cast<int>(lengths[i])) + "h";
        const fs::path wav = dir / (name + ".wav");
        const fs::path words = dir / (name + ".words");
        if (!fs::exists(wav) || !fs::exists(words)) {
            std::printf("  generating %s ...\n", wav.c_str());
            std::fflush(stdout);
            Spawn({argv[0], "--generate", std::to_string(lengths[i]), wav, words}, "/dev/null");
        }
        runs[i] = Spawn({KEYLARK_DECODE, wav}, dir / (name + ".decoded"));
    }
    rusage self{};
    getrusage(RUSAGE_SELF, &self);

    bool allMet = true;
    bool allRan = true;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        const std::string name = "cw-" + std::to_string(static_cast<int>(lengths[i])) + "h";
        const std::vector<std::string> keyed = ReadWords(dir / (name + ".words"));
        const std::size_t found = WordsInOrder(keyed, ReadWords(dir / (name + ".decoded")));
        const Measured& m = runs[i];
        const double speed = lengths[i] * 3600 / m.cpuSeconds;
        std::printf(
            "  %4.0f h: CPU %.3f s (%.0fx real time), wall %.3f s, max RSS %.1f MiB, "
            "words %zu of %zu in order, exit %d\n",
            lengths[i], m.cpuSeconds, speed, m.wallSeconds, m.maxRssMiB, found, keyed.size(),
            m.status);
        allMet = allMet && m.status == 0 && speed >= SpeedTarget && m.maxRssMiB < MemoryTargetMiB;
        allRan = allRan && m.status == 0;
    }
    // The adaptive engine over the hour: its CPU per audio hour, the median of
    // three runs, is the figure the skimmer pays for every signal it follows.
    {
        const fs::path wav = dir / "cw-1h.wav";
        const fs::path decoded = dir / "cw-1h.adaptive.decoded";
        std::array<Measured, 3> adaptive{};
        for (Measured& m : adaptive) {
            m = Spawn({KEYLARK_DECODE, "--engine", "adaptive", wav}, decoded);
        }
        std::sort(adaptive.begin(), adaptive.end(),
                  [](const Measured& a, const Measured& b) { return a.cpuSeconds < b.cpuSeconds; });
        const Measured& m = adaptive[1];
        const std::vector<std::string> keyed = ReadWords(dir / "cw-1h.words");
        std::printf(
            "  adaptive engine, 1 h: CPU %.3f s per audio hour (median of 3; %.3f to %.3f), "
            "max RSS %.1f MiB, words %zu of %zu in order, exit %d\n",
            m.cpuSeconds, adaptive[0].cpuSeconds, adaptive[2].cpuSeconds, m.maxRssMiB,
            WordsInOrder(keyed, ReadWords(decoded)), keyed.size(), m.status);
        allMet = allMet && m.status == 0;
        allRan = allRan && std::all_of(adaptive.begin(), adaptive.end(),
                                       [](const Measured& run) { return run.status == 0; });
    }
    const double growth = runs[1].maxRssMiB - runs[0].maxRssMiB;
    std::printf("  memory from 1 h to 10 h: %+.2f MiB (the measuring process itself: %.1f MiB)\n",
                growth, self.ru_maxrss / 1024.0);
    allMet = allMet && growth < 1.0;
    std::printf("  targets (>= %.0fx real time, < %.0f MiB, flat memory): %s\n", SpeedTarget,
                MemoryTargetMiB, allMet ? "met" : "NOT MET");
    // A missed figure is reported; a decoder that failed gave no figure at all.
    return allRan ? 0 : 1;
}
