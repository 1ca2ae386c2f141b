// keylark-decode: decodes Morse from sound files or a raw stream with the
// live program's decoder.
#include <array>
#include <cstdio>
#include <span>
#include <string>

#include "tools/command_line.h"
#include "tools/decode_input.h"

namespace {

using keylark::DecodeEngine;
using keylark::DecodeOptions;
using keylark::ParseNumber;
using keylark::Require;
using keylark::RequireValue;
using keylark::TextFormat;

constexpr const char* Usage =
    "usage: keylark-decode [options] FILE...\n"
    "       keylark-decode --raw [options] -\n"
    "\n"
    "Decodes Morse code (CW) from sound files with the Keylark decoder. Any file\n"
    "libsndfile reads (WAV, FLAC, Ogg, AIFF, ...) at any rate and channel count;\n"
    "FILE - reads standard input.\n"
    "\n"
    "  --engine classic|adaptive\n"
    "                       classic: the programs' own decoder, in 5.12 s blocks (default);\n"
    "                       adaptive: finds the tone (150-2500 Hz) and the speed\n"
    "                       (5-60 WPM) by itself, prints nothing without a keyed signal,\n"
    "                       and prints each character within about a second\n"
    "  --tone HZ            adaptive: the tone to listen to, instead of searching\n"
    "  --signs punctuation|prosigns\n"
    "                       adaptive: .-.-. -...- .-... as + = & (default) or as\n"
    "                       <AR> <BT> <AS>\n"
    "  --raw                input is 16-bit little-endian mono at 8000 Hz, no header\n"
    "  --filter 0|250|500|1000\n"
    "                       classic: band-pass filter centred on that many Hz\n"
    "                       (default 0: none)\n"
    "  --sensitivity F      classic: threshold's place between envelope floor and\n"
    "                       peak, 0 < F < 1 (default 0.5)\n"
    "  --format text|pane|log\n"
    "                       text: the decoded words, each followed by a blank (default);\n"
    "                       pane: what the program's text pane shows, element patterns\n"
    "                       with \"|\" and each word with a CR LF;\n"
    "                       log: what Save Log writes after its header line\n"
    "                       (pane and log: classic only)\n"
    "  --stats              each block's status line figures to standard error\n"
    "  --help               this text\n"
    "\n"
    "Example: arecord -q -f S16_LE -r 8000 -c 1 -t raw | keylark-decode --raw -\n"
    "Exit status: 0, or 2 if an option was wrong or a file could not be decoded.\n";

struct CommandLine {
    DecodeOptions Decode;
    bool Help = false;
    // The last option given that only one engine reads, to name it if the other runs.
    std::string_view ClassicOnly;
    std::string_view AdaptiveOnly;
};

struct NamedFormat {
    std::string_view Name;
    TextFormat Format;
};
constexpr std::array<NamedFormat, 3> Formats{{
    {"text", TextFormat::Words},
    {"pane", TextFormat::Pane},
    {"log", TextFormat::Log},
}};
constexpr std::array<std::int32_t, 4> FilterModes{0, 250, 500, 1000};

void SetFilter(CommandLine& c, std::string_view option, std::string_view value) {
    const double mode = ParseNumber(option, value);
    bool known = false;
    for (const std::int32_t m : FilterModes) known = known || mode == m;
    RequireValue(known, option, value, "is not one of 0, 250, 500, 1000");
    c.Decode.FilterMode = static_cast<std::int32_t>(mode);
    c.ClassicOnly = option;
}

void SetSensitivity(CommandLine& c, std::string_view option, std::string_view value) {
    const double f = ParseNumber(option, value);
    RequireValue(f > 0.0 && f < 1.0, option, value, "is not between 0 and 1");
    c.Decode.Sensitivity = static_cast<float>(f);
    c.ClassicOnly = option;
}

void SetFormat(CommandLine& c, std::string_view option, std::string_view value) {
    for (const NamedFormat& f : Formats) {
        if (f.Name == value) {
            c.Decode.Format = f.Format;
            if (f.Format != TextFormat::Words) c.ClassicOnly = option;
            return;
        }
    }
    RequireValue(false, option, value, "is not one of text, pane, log");
}

void SetEngine(CommandLine& c, std::string_view option, std::string_view value) {
    RequireValue(value == "classic" || value == "adaptive", option, value,
                 "is not one of classic, adaptive");
    c.Decode.Engine = value == "adaptive" ? DecodeEngine::Adaptive : DecodeEngine::Classic;
}

void SetTone(CommandLine& c, std::string_view option, std::string_view value) {
    const double hz = ParseNumber(option, value);
    RequireValue(hz >= keylark::adaptive::LowestToneHz && hz <= keylark::adaptive::HighestToneHz,
                 option, value, "is not between 150 and 2500 Hz");
    c.Decode.Adaptive.ToneHz = hz;
    c.AdaptiveOnly = option;
}

void SetSigns(CommandLine& c, std::string_view option, std::string_view value) {
    RequireValue(value == "punctuation" || value == "prosigns", option, value,
                 "is not one of punctuation, prosigns");
    c.Decode.Adaptive.Signs = value == "prosigns" ? keylark::adaptive::SignReading::Prosigns
                                                  : keylark::adaptive::SignReading::Punctuation;
    c.AdaptiveOnly = option;
}

// An option the chosen engine does not read is a mistake worth naming.
void CheckEngineOptions(const CommandLine& c) {
    const bool adaptive = c.Decode.Engine == DecodeEngine::Adaptive;
    Require(!adaptive || c.ClassicOnly.empty(), c.ClassicOnly, "needs --engine classic");
    Require(adaptive || c.AdaptiveOnly.empty(), c.AdaptiveOnly, "needs --engine adaptive");
}

constexpr std::array<keylark::OptionRule<CommandLine>, 9> Rules{{
    {"--engine", true, SetEngine},
    {"--tone", true, SetTone},
    {"--signs", true, SetSigns},
    {"--filter", true, SetFilter},
    {"--sensitivity", true, SetSensitivity},
    {"--format", true, SetFormat},
    {"--stats", false,
     [](CommandLine& c, std::string_view, std::string_view) { c.Decode.Stats = true; }},
    {"--raw", false,
     [](CommandLine& c, std::string_view, std::string_view) {
         c.Decode.Input = keylark::SoundFormat::Raw16BitMono;
     }},
    {"--help", false, [](CommandLine& c, std::string_view, std::string_view) { c.Help = true; }},
}};

}  // namespace

int main(int argc, char** argv) {
    CommandLine commandLine;
    std::vector<std::string> files;
    try {
        files = keylark::ParseCommandLine<CommandLine>(
            std::span<char* const>(argv + 1, static_cast<std::size_t>(argc - 1)), Rules,
            commandLine);
        if (commandLine.Help) {
            std::fputs(Usage, stdout);
            return 0;
        }
        CheckEngineOptions(commandLine);
        if (files.empty()) throw keylark::UsageError("no input file (- reads standard input)");
    } catch (const keylark::UsageError& e) {
        std::fprintf(stderr, "keylark-decode: %s (see --help)\n", e.what());
        return 2;
    }

    // A file that fails is reported and the others are still decoded.
    int status = 0;
    for (const std::string& file : files) {
        try {
            keylark::DecodeInput(file, commandLine.Decode, stdout, stderr);
        } catch (const keylark::SoundError& e) {
            std::fflush(stdout);
            std::fprintf(stderr, "keylark-decode: %s: %s\n", file.c_str(), e.what());
            status = 2;
        }
    }
    return status;
}
