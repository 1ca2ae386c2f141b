// keylark-gen: keys text in Morse into a 16-bit mono WAV file, as a test
// signal for the decoder.
#include <sndfile.h>

#include <array>
#include <cstdio>
#include <span>
#include <stdexcept>

#include "keylark_version.h"
#include "tools/checked_output.h"
#include "tools/command_line.h"
#include "tools/morse_signal.h"

namespace {

using keylark::ParseNumber;
using keylark::Require;
using keylark::RequireValue;

constexpr const char* Usage =
    "usage: keylark-gen [--wpm N] [--tone HZ] [--amplitude A] [--snr DB] [--seed N]\n"
    "                   [--rate HZ] -o FILE.wav \"TEXT\"\n"
    "\n"
    "Keys TEXT in Morse code into a 16-bit mono WAV file: letters (either case),\n"
    "digits, the punctuation . , : ? ' - / ( \" and blanks between words.\n"
    "Standard timing: a dot lasts 1.2/N seconds, a dash 3 dots, the gap between\n"
    "elements 1 dot, between characters 3 and between words 7, with 5 ms raised-\n"
    "cosine key edges and a second of silence (or noise) before and after.\n"
    "\n"
    "  --wpm N          speed in words per minute, 0 < N <= 100 (default 20)\n"
    "  --tone HZ        tone frequency, below half the rate (default 700)\n"
    "  --amplitude A    tone peak as a fraction of full scale, 0 < A <= 1 (default 0.5)\n"
    "  --snr DB         add white noise: the tone's power over the power the noise\n"
    "                   has in a 500 Hz band, in dB (default: no noise)\n"
    "  --seed N         the noise's seed, 0 to 4294967295 (default 1)\n"
    "  --rate HZ        sample rate, 1000 to 384000 (default 8000)\n"
    "  -o FILE.wav      the file to write\n"
    "  -h, --help       this text\n"
    "  --version        the version\n"
    "\n"
    "Example: keylark-gen --wpm 18 --snr 20 -o cq.wav \"CQ CQ DE K1ABC K\"\n"
    "Exit status: 0, or 2 if an option was wrong or the file could not be written.\n";

struct CommandLine {
    keylark::SignalOptions Signal;
    std::string OutputPath;
    bool Help = false;
    bool Version = false;
};

void SetWpm(CommandLine& c, std::string_view option, std::string_view value) {
    const double wpm = ParseNumber(option, value);
    RequireValue(wpm > 0.0 && wpm <= 100.0, option, value, "is not above 0 and at most 100");
    c.Signal.WordsPerMinute = wpm;
}

void SetTone(CommandLine& c, std::string_view option, std::string_view value) {
    const double hz = ParseNumber(option, value);
    RequireValue(hz > 0.0, option, value, "is not above 0");
    c.Signal.ToneHz = hz;
}

void SetAmplitude(CommandLine& c, std::string_view option, std::string_view value) {
    const double a = ParseNumber(option, value);
    RequireValue(a > 0.0 && a <= 1.0, option, value, "is not above 0 and at most 1");
    c.Signal.Amplitude = a;
}

void SetSnr(CommandLine& c, std::string_view option, std::string_view value) {
    c.Signal.SnrDb = ParseNumber(option, value);
}

void SetSeed(CommandLine& c, std::string_view option, std::string_view value) {
    c.Signal.Seed =
        static_cast<std::uint32_t>(keylark::ParseWholeNumber(option, value, 0, 4294967295LL));
}

void SetRate(CommandLine& c, std::string_view option, std::string_view value) {
    c.Signal.SampleRate =
        static_cast<std::int32_t>(keylark::ParseWholeNumber(option, value, 1000, 384000));
}

void SetHelp(CommandLine& c, std::string_view, std::string_view) {
    c.Help = true;
}

constexpr std::array<keylark::OptionRule<CommandLine>, 10> Rules{{
    {"--wpm", true, SetWpm},
    {"--tone", true, SetTone},
    {"--amplitude", true, SetAmplitude},
    {"--snr", true, SetSnr},
    {"--seed", true, SetSeed},
    {"--rate", true, SetRate},
    {"-o", true,
     [](CommandLine& c, std::string_view, std::string_view v) { c.OutputPath = std::string(v); }},
    {"--help", false, SetHelp},
    {"-h", false, SetHelp},
    {"--version", false,
     [](CommandLine& c, std::string_view, std::string_view) { c.Version = true; }},
}};

// The operands together, one blank between them, are the text.
std::string JoinText(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
    return text;
}

// Throws std::runtime_error in libsndfile's words.
void WriteWav(const std::string& path, const std::vector<std::int16_t>& samples,
              std::int32_t sampleRate) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) throw std::runtime_error(sf_strerror(nullptr));
    const sf_count_t written =
        sf_write_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    const std::string error = sf_strerror(file);
    const bool closed = sf_close(file) == 0;
    if (written != static_cast<sf_count_t>(samples.size()) || !closed) {
        throw std::runtime_error(error);
    }
}

}  // namespace

int main(int argc, char** argv) {
    CommandLine commandLine;
    std::string text;
    try {
        text = JoinText(keylark::ParseCommandLine<CommandLine>(
            std::span<char* const>(argv + 1, static_cast<std::size_t>(argc - 1)), Rules,
            commandLine));
        if (commandLine.Help || commandLine.Version) {
            keylark::CheckedOutput out(stdout, "to standard output");
            keylark::CheckedOutput err(stderr, "to standard error");
            out.Write(commandLine.Help ? std::string(Usage)
                                       : std::string("keylark-gen ") + KEYLARK_VERSION + "\n");
            return keylark::FinishOutputs("keylark-gen", out, err, 0);
        }
        Require(!commandLine.OutputPath.empty(), "-o", "no output file given");
        Require(!text.empty(), "TEXT", "no text to key");
        Require(commandLine.Signal.ToneHz < commandLine.Signal.SampleRate / 2.0, "--tone",
                "not below half the sample rate");
    } catch (const keylark::UsageError& e) {
        std::fprintf(stderr, "keylark-gen: %s (see --help)\n", e.what());
        return 2;
    }

    std::vector<std::int16_t> samples;
    try {
        samples = keylark::KeyText(text, commandLine.Signal);
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "keylark-gen: cannot key the text: %s\n", e.what());
        return 2;
    }
    try {
        WriteWav(commandLine.OutputPath, samples, commandLine.Signal.SampleRate);
    } catch (const std::runtime_error& e) {
        std::fprintf(stderr, "keylark-gen: %s: %s\n", commandLine.OutputPath.c_str(), e.what());
        return 2;
    }
    return 0;
}
