// keylark-decode: decodes Morse from sound files or a raw stream with the
// live program's decoder or the adaptive engine.
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <optional>
#include <span>
#include <string>

#include "decoding/decode_input.h"
#include "keylark_version.h"
#include "output/checked_output.h"
#include "tools/command_line.h"
#include "tools/progress_line.h"

namespace {

using keylark::CheckedOutput;
using keylark::DecodeEngine;
using keylark::DecodeOptions;
using keylark::ParseNumber;
using keylark::Require;
using keylark::RequireValue;
using keylark::TextFormat;

constexpr const char* Program = "keylark-decode";

constexpr const char* Usage =
    "usage: keylark-decode [options] FILE...\n"
    "       keylark-decode --raw [--rate HZ] [--channels N] [options] -\n"
    "\n"
    "Decodes Morse code (CW) from sound files with the Keylark decoder. Any file\n"
    "libsndfile reads (WAV, FLAC, Ogg, AIFF, ...) at any rate and channel count,\n"
    "also from a pipe; FILE - reads standard input.\n"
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
    "  --raw                input is 16-bit signed little-endian samples, no header\n"
    "  --rate HZ            raw: samples per second, 1 to 1000000 (default 8000)\n"
    "  --channels N         raw: channels, interleaved, 1 to 1024 (default 1)\n"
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
    "  --quiet              no progress line (shown on a terminal for inputs over a minute)\n"
    "  -h, --help           this text\n"
    "  --version            the version\n"
    "\n"
    "An input's rate must be above twice the engine's highest tone: above 2000 Hz\n"
    "for classic (its filters reach 1 kHz), above 5000 Hz for adaptive.\n"
    "\n"
    "Examples:\n"
    "  keylark-decode cq.wav\n"
    "  arecord -q -f S16_LE -r 48000 -c 2 -t raw | keylark-decode --raw --rate 48000 --channels 2 "
    "-\n"
    "\n"
    "Exit status: 0 if every input was decoded (a warning may have been shown),\n"
    "1 if the text or the figures could not be written, 2 if an option was wrong\n"
    "or an input could not be decoded.\n";

// Filled by the functions in Rules in the order of the arguments, so a repeated option overwrites
// the earlier value. The string views point into argv, which lasts as long as main.
struct CommandLine {
    DecodeOptions Decode;
    // Kept apart from Decode so that --rate and --channels may come before or after --raw; main
    // copies it over only when --raw was given.
    keylark::RawLayout Raw;
    bool RawInput = false;
    bool Quiet = false;
    bool Help = false;
    bool Version = false;
    // The last option given that only one engine reads, to name it if the other runs.
    std::string_view ClassicOnly;
    std::string_view AdaptiveOnly;
    std::string_view RawOnly;
};

// ParseChoice lists the names in this order when it rejects a value: "is not one of text, pane,
// log".
constexpr std::array<keylark::Choice<TextFormat>, 3> Formats{{
    {"text", TextFormat::Words},
    {"pane", TextFormat::Pane},
    {"log", TextFormat::Log},
}};
constexpr std::array<keylark::Choice<DecodeEngine>, 2> Engines{{
    {"classic", DecodeEngine::Classic},
    {"adaptive", DecodeEngine::Adaptive},
}};
constexpr std::array<keylark::Choice<keylark::adaptive::SignReading>, 2> Signs{{
    {"punctuation", keylark::adaptive::SignReading::Punctuation},
    {"prosigns", keylark::adaptive::SignReading::Prosigns},
}};
constexpr std::array<std::int32_t, 4> FilterModes{0, 250, 500, 1000};

void SetFilter(CommandLine& c, std::string_view option, std::string_view value) {
    const double mode = ParseNumber(option, value);
    bool known = false;
    // The modes are small whole numbers, which a double holds exactly, so == is reliable here:
    // "2.5e2" matches 250 and "250.5" matches nothing. The later cast to an integer therefore
    // loses nothing.
    for (const std::int32_t m : FilterModes) known = known || mode == m;
    RequireValue(known, option, value, "is not one of 0, 250, 500, 1000");
    c.Decode.FilterMode = static_cast<std::int32_t>(mode);
    // Noted even for the default value, so --filter 0 together with --engine adaptive is refused
    // too.
    c.ClassicOnly = option;
}

void SetSensitivity(CommandLine& c, std::string_view option, std::string_view value) {
    const double f = ParseNumber(option, value);
    // Both ends are excluded: "0" and "1" are errors.
    RequireValue(f > 0.0 && f < 1.0, option, value, "is not between 0 and 1");
    c.Decode.Sensitivity = static_cast<float>(f);
    c.ClassicOnly = option;
}

void SetFormat(CommandLine& c, std::string_view option, std::string_view value) {
    c.Decode.Format = keylark::ParseChoice<TextFormat>(option, value, Formats);
    // The adaptive engine writes the text format as well, so only pane and log tie the command
    // line to the classic engine.
    if (c.Decode.Format != TextFormat::Words) c.ClassicOnly = option;
}

void SetEngine(CommandLine& c, std::string_view option, std::string_view value) {
    c.Decode.Engine = keylark::ParseChoice<DecodeEngine>(option, value, Engines);
}

void SetTone(CommandLine& c, std::string_view option, std::string_view value) {
    const double hz = ParseNumber(option, value);
    // The message spells the limits out by hand, as does Usage, so all three have to change
    // together.
    RequireValue(hz >= keylark::adaptive::LowestToneHz && hz <= keylark::adaptive::HighestToneHz,
                 option, value, "is not between 150 and 2500 Hz");
    c.Decode.Adaptive.ToneHz = hz;
    c.AdaptiveOnly = option;
}

void SetSigns(CommandLine& c, std::string_view option, std::string_view value) {
    c.Decode.Adaptive.Signs = keylark::ParseChoice<keylark::adaptive::SignReading>(option, value, Signs);
    c.AdaptiveOnly = option;
}

void SetRate(CommandLine& c, std::string_view option, std::string_view value) {
    // ParseWholeNumber has already held the value to 1000000 at most, so it fits in 32 bits.
    c.Raw.SampleRate =
        static_cast<std::int32_t>(keylark::ParseWholeNumber(option, value, 1, 1000000));
    c.RawOnly = option;
}

void SetChannels(CommandLine& c, std::string_view option, std::string_view value) {
    c.Raw.Channels = static_cast<std::int32_t>(keylark::ParseWholeNumber(option, value, 1, 1024));
    c.RawOnly = option;
}

// Serves both --help and -h. It only sets a flag and parsing goes on, so a bad option after --help
// still ends in a usage error instead of the help text.
void SetHelp(CommandLine& c, std::string_view, std::string_view) {
    c.Help = true;
}

// An option the chosen engine or input does not read is a mistake worth naming.
void CheckOptionsApply(const CommandLine& c) {
    // This can only be judged once the whole line is parsed, since --engine and --raw may follow
    // the options that depend on them: "--tone 600 --engine adaptive" is valid. An empty view
    // means that no such option was given, and Require uses the name only when it fails.
    const bool adaptive = c.Decode.Engine == DecodeEngine::Adaptive;
    Require(!adaptive || c.ClassicOnly.empty(), c.ClassicOnly, "needs --engine classic");
    Require(adaptive || c.AdaptiveOnly.empty(), c.AdaptiveOnly, "needs --engine adaptive");
    Require(c.RawInput || c.RawOnly.empty(), c.RawOnly, "needs --raw");
}

// ParseCommandLine finds the entry by name and calls its function. The bool says whether a value
// is taken: with false, "--stats=1" is an error, and with true the value is what follows "=" or
// else the next argument. A new option needs the array size raised, an entry here and a line in
// Usage.
constexpr std::array<keylark::OptionRule<CommandLine>, 14> Rules{{
    {"--engine", true, SetEngine},
    {"--tone", true, SetTone},
    {"--signs", true, SetSigns},
    {"--filter", true, SetFilter},
    {"--sensitivity", true, SetSensitivity},
    {"--format", true, SetFormat},
    {"--stats", false,
     [](CommandLine& c, std::string_view, std::string_view) { c.Decode.Stats = true; }},
    {"--raw", false, [](CommandLine& c, std::string_view, std::string_view) { c.RawInput = true; }},
    {"--rate", true, SetRate},
    {"--channels", true, SetChannels},
    {"--quiet", false, [](CommandLine& c, std::string_view, std::string_view) { c.Quiet = true; }},
    {"--help", false, SetHelp},
    {"-h", false, SetHelp},
    {"--version", false,
     [](CommandLine& c, std::string_view, std::string_view) { c.Version = true; }},
}};

// The clock handed to ProgressLine. A steady clock never jumps when the system time is set, but
// its zero point is arbitrary, so only differences between two readings mean anything.
double SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A progress line is worth drawing for a minute of audio or more.
constexpr double ProgressFromSeconds = 60.0;

// Decodes the files in order, each with its own progress line and its own copy of the options.
// Returns 0, or 2 once any file has failed; later successes don't reset it. A failed write ends
// the loop but is not reflected in the returned value.
int DecodeFiles(const std::vector<std::string>& files, CommandLine& commandLine, CheckedOutput& out,
                CheckedOutput& err) {
    // The line is drawn on standard error, so that is the stream tested: progress still shows when
    // the decoded text is piped elsewhere.
    const bool showProgress = !commandLine.Quiet && isatty(STDERR_FILENO) == 1;
    // A file that fails is reported and the others are still decoded.
    int status = 0;
    for (const std::string& file : files) {
        keylark::ProgressLine progress(err, SteadySeconds);
        // A copy, because the callback set below refers to this pass's progress object and must
        // not live on in commandLine after the pass ends.
        DecodeOptions options = commandLine.Decode;
        if (showProgress) {
            options.Progress = [&progress](double done, double total) {
                if (total > ProgressFromSeconds) progress.Show(done, total);
            };
        }
        // The progress line is cleared first, or the message would be written onto the end of it.
        // Clearing twice does no harm, as the second call writes nothing.
        auto report = [&](const std::string& message) {
            progress.Clear();
            err.Write(std::string(Program) + ": " + file + ": " + message + "\n");
        };
        try {
            const keylark::DecodeReport decoded = keylark::DecodeInput(file, options, out, err);
            progress.Clear();
            // An input shorter than its header promises is only a warning: what it held was
            // decoded, and status stays as it was.
            if (decoded.EndedEarly) {
                report("warning: the input ends after " +
                       std::to_string(decoded.EndedEarly->FramesFound) +
                       " frames; its header promises " +
                       std::to_string(decoded.EndedEarly->FramesPromised));
            }
        } catch (const keylark::SoundError& e) {
            // DecodeInput has written the text decoded up to the error before it throws. Flushing
            // it here puts that text ahead of the message when both streams go to the same
            // terminal.
            out.Flush();
            report(e.what());
            status = 2;
        }
        // Tested after both outcomes, success and SoundError. Once either stream has failed,
        // decoding further files would have nowhere to put its results.
        if (out.Failed() || err.Failed()) break;
    }
    return status;
}

}  // namespace

// Prepares the standard streams, parses and checks the options, then decodes. Each return goes
// through FinishOutputs with the status so far, because neither main nor DecodeFiles sets the exit
// status 1 that Usage gives for a failed write.
int main(int argc, char** argv) {
    // The three descriptors are dealt with before any input is opened. The system gives a newly
    // opened file the lowest free number, so if the program were started with descriptor 1 closed,
    // a sound file could take its place and receive the decoded text.
    keylark::ReserveStandardStream(STDIN_FILENO);
    CheckedOutput out(stdout, "the decoded text");
    CheckedOutput err(stderr, "to standard error");
    if (keylark::ReserveStandardStream(STDOUT_FILENO)) out.MarkClosed();
    if (keylark::ReserveStandardStream(STDERR_FILENO)) err.MarkClosed();

    CommandLine commandLine;
    std::vector<std::string> files;
    try {
        // argv + 1 leaves out the program name, so files receives just the operands, in the order
        // given.
        files = keylark::ParseCommandLine<CommandLine>(
            std::span<char* const>(argv + 1, static_cast<std::size_t>(argc - 1)), Rules,
            commandLine);
        // Looked at before the remaining checks, so --help works without an input file and beside
        // options that don't fit together. With both flags set, the help text wins.
        if (commandLine.Help || commandLine.Version) {
            out.Write(commandLine.Help ? std::string(Usage)
                                       : std::string(Program) + " " + KEYLARK_VERSION + "\n");
            return keylark::FinishOutputs(Program, out, err, 0);
        }
        CheckOptionsApply(commandLine);
        // Comes after the option checks, so a misplaced option is reported before a missing file.
        // Both throw UsageError and end in the handler below with status 2.
        if (files.empty()) throw keylark::UsageError("no input file (- reads standard input)");
    } catch (const keylark::UsageError& e) {
        err.Write(std::string(Program) + ": " + e.what() + " (see --help)\n");
        return keylark::FinishOutputs(Program, out, err, 2);
    }
    // Without --raw, Decode.Raw keeps its initial value. No --rate or --channels is lost that way,
    // since CheckOptionsApply has already refused them without --raw.
    if (commandLine.RawInput) commandLine.Decode.Raw = commandLine.Raw;
    const int status = DecodeFiles(files, commandLine, out, err);
    return keylark::FinishOutputs(Program, out, err, status);
}
