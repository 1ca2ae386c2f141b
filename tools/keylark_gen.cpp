// keylark-gen: keys text in Morse into a 16-bit mono WAV file, as a test
// signal for the decoder, writing each piece as it is keyed.
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <stdexcept>

#include "keylark_version.h"
#include "output/checked_output.h"
#include "signal/code_groups.h"
#include "signal/morse_signal.h"
#include "sound/wav_writer.h"
#include "tools/command_line.h"

namespace {

using keylark::ParseNumber;
using keylark::Require;
using keylark::RequireValue;

// Turns text, random groups or nothing but noise into a keyed signal and streams it as a WAV to a
// file or to standard output. The option setters fill one CommandLine, and limits that depend on
// two options wait in main until the whole line is read, so options may come in any order. main
// then builds the keyer, refuses a signal too long for a WAV before a file is created, and lets
// WriteSignal move the samples from keyer to output. Clipping and the groups keyed are reported
// after the samples are written. Wrong options or text end with status 2, a file that cannot be
// written with 1.
constexpr const char* Usage =
    "usage: keylark-gen [--wpm N] [--tone HZ] [--amplitude A] [--snr DB] [--seed N]\n"
    "                   [--rate HZ] [--edges MS] [RECEIVER OPTIONS] -o FILE.wav \"TEXT\"\n"
    "       keylark-gen --groups N [OPTIONS] [RECEIVER OPTIONS] -o FILE.wav\n"
    "       keylark-gen --noise-only SECONDS [--snr DB] [RECEIVER OPTIONS] -o FILE.wav\n"
    "\n"
    "Keys TEXT in Morse code into a 16-bit mono WAV file: letters (either case),\n"
    "digits, the punctuation . , : ? ' - / ( \" and blanks between words.\n"
    "Standard timing: a dot lasts 1.2/N seconds, a dash 3 dots, the gap between\n"
    "elements 1 dot, between characters 3 and between words 7, with 5 ms raised-\n"
    "cosine key edges and a second of silence (or noise) before and after.\n"
    "\n"
    "  --wpm N          speed in words per minute, 1 to 100 (default 20)\n"
    "  --tone HZ        tone frequency, above 0 and below half the rate (default 700)\n"
    "  --amplitude A    tone peak as a fraction of full scale, 0 < A <= 1 (default 0.5)\n"
    "  --snr DB         add white noise: the tone's power over the power the noise\n"
    "                   has in a 500 Hz band, in dB, -60 to 100 (default: no noise);\n"
    "                   samples beyond full scale are clipped, with a warning\n"
    "  --seed N         the noise's seed, 0 to 4294967295 (default 1)\n"
    "  --rate HZ        sample rate, 1000 to 384000 (default 8000)\n"
    "  --edges MS       key edges, 0 (hard keying, with key clicks) to 50 (default 5)\n"
    "  --groups N       no text: N random groups of five letters and digits, each\n"
    "                   as likely as the others, from --seed, 1 to 100000; the\n"
    "                   groups keyed are written to standard output (standard error\n"
    "                   with -o -)\n"
    "  --noise-only S   no text: S seconds of the noise and the receiver alone,\n"
    "                   0 < S <= 3600\n"
    "  -o FILE.wav      the file to write; - writes the WAV to standard output\n"
    "  -h, --help       this text\n"
    "  --version        the version\n"
    "\n"
    "Receiver options: what a receiver does to the tone and the noise together.\n"
    "Levels are relative to the tone's peak (or, with no text, to the tone that\n"
    "--amplitude would give); the random parts follow --seed.\n"
    "  --if-filter CENTRE:WIDTH[:POLES]\n"
    "                   an IF filter: a Butterworth band-pass CENTRE Hz, WIDTH Hz\n"
    "                   wide between its -3 dB points (10 Hz or more, inside 0 Hz to\n"
    "                   half the rate), of 2 to 12 POLES, even (default 8); the noise\n"
    "                   is made at full width before it, so little lies outside\n"
    "  --agc            AGC after the filter: the gain falls within 2 ms as a signal\n"
    "                   comes up and keeps it at the tone's peak, holds 100 ms after\n"
    "                   it goes, then rises with a 200 ms time constant until the\n"
    "                   noise holds it (at most 60 dB)\n"
    "  --agc-times ATTACK:HANG:DECAY\n"
    "                   AGC with these times in ms: attack 0.1 to 100, hang 0 to\n"
    "                   2000, decay 10 to 5000\n"
    "  --crashes PER_MINUTE[:LEVEL_DB]\n"
    "                   static crashes before the filter: decaying wideband impulses\n"
    "                   at random moments, 0 to 600 a minute, each 2 to 20 ms long and\n"
    "                   up to LEVEL_DB over the tone, -40 to 60 (default 20)\n"
    "  --sweep START:SECONDS:FROM_HZ:TO_HZ[:LEVEL_DB[:EVERY]]\n"
    "                   a carrier tuned across the band before the filter: from\n"
    "                   START s (0 or later), for SECONDS (0.1 to 600) from FROM_HZ\n"
    "                   to TO_HZ (below half the rate), LEVEL_DB over the tone (-60\n"
    "                   to 40, default 0), again every EVERY s (default 0: once)\n"
    "  --bursts ON:OFF[:SNR_DB]\n"
    "                   a web receiver's squelch opening: wideband noise in the\n"
    "                   output for about ON s (0.01 to 3600) at a time, about OFF s\n"
    "                   apart (each half to one and a half times that), the tone's\n"
    "                   power over their power in 500 Hz SNR_DB, -40 to 60 (default 0)\n"
    "\n"
    "Examples: keylark-gen --wpm 18 --snr 20 -o cq.wav \"CQ CQ DE K1ABC K\"\n"
    "          keylark-gen --snr 10 --if-filter 700:500 --agc --crashes 10 -o rx.wav \"TEST\"\n"
    "          keylark-gen --groups 40 --seed 3 --snr -2 -o groups.wav > sent.txt\n"
    "          keylark-gen --noise-only 600 --snr 10 --if-filter 700:500 --agc -o noise.wav\n"
    "The signal must fit a WAV file: at most about 74 hours at 8000 Hz.\n"
    "Exit status: 0 if the file was written, 1 if it could not be written,\n"
    "2 if an option or the text was wrong.\n";

// What the setters gather from the command line. A member whose option is absent keeps its
// default, so main can tell by these values what was asked for.
struct CommandLine {
    keylark::SignalOptions Signal;
    // Empty means that no -o was given, which main refuses; "-" stands for standard output.
    std::string OutputPath;
    bool NoiseOnly = false;
    std::size_t Groups = 0;  // 0: the text is given
    bool Help = false;
    bool Version = false;
};

// The setters share one pattern: parse, test, and store only what passed. The test states what is
// accepted, so a NaN, for which every comparison is false, would be refused too.
void SetWpm(CommandLine& c, std::string_view option, std::string_view value) {
    const double wpm = ParseNumber(option, value);
    RequireValue(wpm >= 1.0 && wpm <= 100.0, option, value, "is not from 1 to 100");
    c.Signal.WordsPerMinute = wpm;
}

// Only the lower bound is tested here. The upper one is half the sample rate, and --rate may still
// follow on the command line, so main tests it after parsing.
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
    const double db = ParseNumber(option, value);
    RequireValue(db >= -60.0 && db <= 100.0, option, value, "is not from -60 to 100");
    c.Signal.SnrDb = db;
}

void SetSeed(CommandLine& c, std::string_view option, std::string_view value) {
    // The upper bound is 2^32 - 1, the largest std::uint32_t, so the cast cannot change the value.
    // The same seed serves the noise and the groups.
    c.Signal.Seed =
        static_cast<std::uint32_t>(keylark::ParseWholeNumber(option, value, 0, 4294967295LL));
}

void SetRate(CommandLine& c, std::string_view option, std::string_view value) {
    c.Signal.SampleRate =
        static_cast<std::int32_t>(keylark::ParseWholeNumber(option, value, 1000, 384000));
}

void SetEdges(CommandLine& c, std::string_view option, std::string_view value) {
    const double ms = ParseNumber(option, value);
    RequireValue(ms >= 0.0 && ms <= 50.0, option, value, "is not from 0 to 50");
    c.Signal.EdgeMs = ms;
}

void SetNoiseOnly(CommandLine& c, std::string_view option, std::string_view value) {
    const double seconds = ParseNumber(option, value);
    RequireValue(seconds > 0.0 && seconds <= 3600.0, option, value,
                 "is not above 0 and at most 3600");
    // The whole signal becomes lead-in: the text will be empty, the lead lasts the seconds asked
    // for and the trail is cut to nothing. With --noise-only 60 that is a lead of 60 s and a trail
    // of 0, without the usual second at either end.
    c.NoiseOnly = true;
    c.Signal.LeadSeconds = seconds;
    c.Signal.TrailSeconds = 0.0;
}

void SetGroups(CommandLine& c, std::string_view option, std::string_view value) {
    // The least value accepted is 1, which keeps 0 free to mean that no groups were asked for.
    c.Groups = static_cast<std::size_t>(keylark::ParseWholeNumber(option, value, 1, 100000));
}

// The receiver's figures are checked against each other and the rate once the
// whole command line is read; here only that they are numbers.
std::vector<double> Fields(std::string_view option, std::string_view value, std::size_t least,
                           std::size_t most, std::string_view form) {
    // The numbers come back in the order of the fields. Callers index the result without testing
    // its size, so least must cover every index they use unconditionally, and the fields between
    // least and most need a size test first.
    std::vector<double> numbers;
    for (const std::string_view field : keylark::SplitFields(option, value, least, most, form)) {
        numbers.push_back(ParseNumber(option, field));
    }
    return numbers;
}

void SetIfFilter(CommandLine& c, std::string_view option, std::string_view value) {
    // This splits the fields itself instead of calling Fields because POLES must be a whole number
    // while the other two may have fractions. "700:500" gives two fields and leaves Poles at its
    // default; "700:500:4" sets it to 4.
    const auto fields = keylark::SplitFields(option, value, 2, 3, "CENTRE:WIDTH[:POLES]");
    keylark::IfFilterOptions filter;
    filter.CentreHz = ParseNumber(option, fields[0]);
    filter.WidthHz = ParseNumber(option, fields[1]);
    if (fields.size() == 3) {
        // Only the range 2 to 12 is tested here, not that the number is even.
        filter.Poles = static_cast<int>(keylark::ParseWholeNumber(option, fields[2], 2, 12));
    }
    c.Signal.Receiver.IfFilter = filter;
}

void SetAgcTimes(CommandLine& c, std::string_view option, std::string_view value) {
    const std::vector<double> f = Fields(option, value, 3, 3, "ATTACK:HANG:DECAY");
    // Replaces whatever AGC settings were there, so these times win over an earlier --agc, and the
    // last of several --agc-times counts.
    keylark::AgcOptions agc;
    agc.AttackMs = f[0];
    agc.HangMs = f[1];
    agc.DecayMs = f[2];
    c.Signal.Receiver.Agc = agc;
}

void SetCrashes(CommandLine& c, std::string_view option, std::string_view value) {
    const std::vector<double> f = Fields(option, value, 1, 2, "PER_MINUTE[:LEVEL_DB]");
    keylark::CrashOptions crashes;
    crashes.PerMinute = f[0];
    // A missing level leaves the default that CrashOptions carries, so the default is kept in one
    // place.
    if (f.size() > 1) crashes.LevelDb = f[1];
    c.Signal.Receiver.Crashes = crashes;
}

void SetSweep(CommandLine& c, std::string_view option, std::string_view value) {
    const std::vector<double> f =
        Fields(option, value, 4, 6, "START:SECONDS:FROM_HZ:TO_HZ[:LEVEL_DB[:EVERY]]");
    // "5:10:300:900" starts at 5 s and moves from 300 to 900 Hz in 10 s, with the default level
    // and no repeat. "5:10:300:900:-6:30" sets the level to -6 dB and the repeat to 30 s. The
    // fields are known by position alone, so EVERY can be given only after a level.
    keylark::SweepOptions sweep;
    sweep.StartSeconds = f[0];
    sweep.Seconds = f[1];
    sweep.FromHz = f[2];
    sweep.ToHz = f[3];
    if (f.size() > 4) sweep.LevelDb = f[4];
    // Set in both cases, unlike LevelDb, so that a sweep without the sixth field happens once
    // whatever SweepOptions starts with.
    sweep.EverySeconds = f.size() > 5 ? f[5] : 0.0;
    c.Signal.Receiver.Sweep = sweep;
}

void SetBursts(CommandLine& c, std::string_view option, std::string_view value) {
    const std::vector<double> f = Fields(option, value, 2, 3, "ON:OFF[:SNR_DB]");
    keylark::BurstOptions bursts;
    bursts.OnSeconds = f[0];
    bursts.OffSeconds = f[1];
    if (f.size() > 2) bursts.SnrDb = f[2];
    c.Signal.Receiver.Bursts = bursts;
}

// Each receiver part against its ranges and the rate, naming its option.
void CheckReceiver(const keylark::SignalOptions& signal) {
    // Copies one part into otherwise default receiver options and has that checked alone, so a
    // fault found can be blamed on the option passed in. Checking all parts together would not
    // tell which option to name. The parameter is auto because each pointer to member has a
    // different type.
    auto check = [&signal](const char* option, auto part) {
        keylark::ReceiverOptions alone;
        alone.*part = signal.Receiver.*part;
        const char* fault = keylark::ReceiverOptionsFault(alone, signal.SampleRate);
        // The fault is a C string, and an empty one means that the part is within its limits.
        Require(*fault == '\0', option, fault);
    };
    using keylark::ReceiverOptions;
    // The order decides which option is named when several are wrong: the first in this list, not
    // the first on the command line.
    check("--if-filter", &ReceiverOptions::IfFilter);
    check("--agc-times", &ReceiverOptions::Agc);
    check("--crashes", &ReceiverOptions::Crashes);
    check("--sweep", &ReceiverOptions::Sweep);
    check("--bursts", &ReceiverOptions::Bursts);
}

void SetHelp(CommandLine& c, std::string_view, std::string_view) {
    c.Help = true;
}

// Each rule holds the option's name, whether a value follows it, and the function that stores it.
// The size must match the number of entries: one entry too many does not compile, but one too few
// would leave an empty rule at the end.
constexpr std::array<keylark::OptionRule<CommandLine>, 19> Rules{{
    {"--wpm", true, SetWpm},
    {"--tone", true, SetTone},
    {"--amplitude", true, SetAmplitude},
    {"--snr", true, SetSnr},
    {"--seed", true, SetSeed},
    {"--rate", true, SetRate},
    {"--edges", true, SetEdges},
    {"--noise-only", true, SetNoiseOnly},
    {"--groups", true, SetGroups},
    {"--if-filter", true, SetIfFilter},
    {"--agc", false,
     [](CommandLine& c, std::string_view, std::string_view) {
         // Default settings are put in only where there are none, so --agc after --agc-times
         // 5:50:300 keeps those times. Without the test the result would depend on the order of
         // the two options.
         if (!c.Signal.Receiver.Agc) c.Signal.Receiver.Agc = keylark::AgcOptions{};
     }},
    {"--agc-times", true, SetAgcTimes},
    {"--crashes", true, SetCrashes},
    {"--sweep", true, SetSweep},
    {"--bursts", true, SetBursts},
    {"-o", true,
     [](CommandLine& c, std::string_view, std::string_view v) { c.OutputPath = std::string(v); }},
    {"--help", false, SetHelp},
    {"-h", false, SetHelp},
    {"--version", false,
     [](CommandLine& c, std::string_view, std::string_view) { c.Version = true; }},
}};

// The operands together, one blank between them, are the text.
std::string JoinText(const std::vector<std::string>& words) {
    // The operands "CQ" and "DE" give "CQ DE". The blank is added only once there is text, so
    // empty operands at the start leave no trace, while one between two words leaves two blanks.
    std::string text;
    for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
    return text;
}

// Text of only blanks keys nothing.
bool IsBlank(const std::string& text) {
    // True for an empty string as well, since nothing is found in it either; main tells the two
    // cases apart for its message.
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

// The seconds of the longest signal a WAV file holds at the rate.
double LongestWavSeconds(std::int32_t sampleRate) {
    // The limit is a number of samples, so the time shrinks as the rate grows: the roughly 74
    // hours at 8000 Hz become about 37 at 16000 Hz.
    return static_cast<double>(keylark::MostWavSamples) / sampleRate;
}

// Keys the whole signal into out, a piece at a time; stops once out fails.
void WriteSignal(keylark::MorseKeyer& keyer, std::int32_t sampleRate, keylark::CheckedOutput& out) {
    // The writer is told the length before the first sample. Standard output may be a pipe, where
    // nobody can go back to fill in a size, so the keyer must know its length in advance.
    keylark::WavWriter wav(out, sampleRate, keyer.Length());
    std::array<std::int16_t, 8192> piece;
    while (!out.Failed()) {
        // Next fills up to 8192 samples and returns how many there are, with 0 at the end of the
        // signal. The last piece is usually shorter, hence the write of n samples rather than of
        // the whole array.
        const std::size_t n = keyer.Next(piece);
        if (n == 0) break;
        wav.Write({piece.data(), n});
    }
}

}  // namespace

constexpr const char* Program = "keylark-gen";

int main(int argc, char** argv) {
    // The standard descriptors are reserved before any file is opened. POSIX gives out the lowest
    // free number, so if one of them was closed at the start, the WAV file could otherwise take
    // its place and receive output meant for that stream.
    keylark::ReserveStandardStream(STDIN_FILENO);
    keylark::CheckedOutput out(stdout, "the WAV to standard output");
    keylark::CheckedOutput err(stderr, "to standard error");
    // Kept in a variable because a second CheckedOutput is made over stdout at the end of main and
    // has to be marked in the same way.
    const bool outputClosed = keylark::ReserveStandardStream(STDOUT_FILENO);
    if (outputClosed) out.MarkClosed();
    if (keylark::ReserveStandardStream(STDERR_FILENO)) err.MarkClosed();
    // Every failure after this point leaves through here: the message goes to standard error under
    // the program's name, then the outputs are finished with the status given.
    auto fail = [&](const std::string& message, int status) {
        err.Write(std::string(Program) + ": " + message + "\n");
        return keylark::FinishOutputs(Program, out, err, status);
    };

    CommandLine commandLine;
    std::string text;
    try {
        // Parsing runs the setters on commandLine and returns the operands, which become the text.
        // argv + 1 skips the program's name.
        text = JoinText(keylark::ParseCommandLine<CommandLine>(
            std::span<char* const>(argv + 1, static_cast<std::size_t>(argc - 1)), Rules,
            commandLine));
        // Tested before anything is required, so --help and --version work without -o or a text.
        // If both are given, the help is printed.
        if (commandLine.Help || commandLine.Version) {
            out.Write(commandLine.Help ? std::string(Usage)
                                       : std::string(Program) + " " + KEYLARK_VERSION + "\n");
            return keylark::FinishOutputs(Program, out, err, 0);
        }
        Require(!commandLine.OutputPath.empty(), "-o", "no output file given");
        // The three sources of a signal exclude each other, so each branch refuses what belongs to
        // the others. Blank operands are let through with --noise-only and --groups, and both
        // branches then replace the text.
        if (commandLine.NoiseOnly) {
            Require(IsBlank(text), "--noise-only", "no text is keyed with it");
            Require(commandLine.Groups == 0, "--noise-only", "no groups are keyed with it");
            text.clear();
        } else if (commandLine.Groups > 0) {
            Require(IsBlank(text), "--groups", "no text is keyed with them");
            // Made here and not in the setter because --seed may come after --groups. The text is
            // kept, as it is also what gets reported at the end.
            text = keylark::CodeGroups(commandLine.Groups, commandLine.Signal.Seed);
        } else {
            Require(!IsBlank(text), "TEXT",
                    text.empty() ? "no text to key" : "only blanks, nothing to key");
        }
        // The comparison is strict: at 8000 Hz a tone of 3999 Hz passes and 4000 does not. The
        // default tone is tested too, so --rate 1000 alone is refused, because 700 Hz is not below
        // 500.
        Require(commandLine.Signal.ToneHz < commandLine.Signal.SampleRate / 2.0, "--tone",
                "not below half the sample rate");
        CheckReceiver(commandLine.Signal);
    } catch (const keylark::UsageError& e) {
        return fail(std::string(e.what()) + " (see --help)", 2);
    }

    const keylark::SignalOptions& signal = commandLine.Signal;
    // An optional lets the keyer be built inside the try block and still be used after it. A text
    // that cannot be keyed is the user's error, so it ends with status 2.
    std::optional<keylark::MorseKeyer> keyer;
    try {
        keyer.emplace(text, signal);
    } catch (const std::invalid_argument& e) {
        return fail(std::string("cannot key the text: ") + e.what(), 2);
    }
    // Compared before fopen, so a signal that is too long leaves an existing file of that name
    // untouched.
    if (keyer->Length() > keylark::MostWavSamples) {
        char hours[128];
        std::snprintf(hours, sizeof hours,
                      "TEXT: the signal would last %.0f hours; a WAV file at %d Hz holds %.1f",
                      static_cast<double>(keyer->Length()) / signal.SampleRate / 3600.0,
                      static_cast<int>(signal.SampleRate),
                      LongestWavSeconds(signal.SampleRate) / 3600.0);
        return fail(std::string(hours) + " (see --help)", 2);
    }

    // Noise loud against full scale is clipped, and the S/N is then not what
    // was asked: the file stays as made, and says so.
    auto warnOfClipping = [&] {
        // Meaningful only once the signal has been written, so the calls come after WriteSignal.
        // Returning on 0 also means that the length divided by below is not 0. With 80 of 16000
        // samples clipped the message shows 0.5 %.
        if (keyer->Clipped() == 0) return;
        char clipped[200];
        std::snprintf(clipped, sizeof clipped,
                      "warning: %llu of the %llu samples (%.2g %%) lay beyond full scale and were "
                      "clipped; a lower --amplitude keeps them within it",
                      static_cast<unsigned long long>(keyer->Clipped()),
                      static_cast<unsigned long long>(keyer->Length()),
                      100.0 * static_cast<double>(keyer->Clipped()) /
                          static_cast<double>(keyer->Length()));
        err.Write(std::string(Program) + ": " + clipped + "\n");
    };

    // Groups are random: what was keyed is told, beside the WAV rather than in its stream.
    const bool tellGroups = commandLine.Groups > 0;
    const std::string& path = commandLine.OutputPath;
    // The WAV occupies standard output here, so the groups go to standard error. Neither they nor
    // the warning are written if the WAV failed, since they would describe a signal that nobody
    // received.
    if (path == "-") {
        WriteSignal(*keyer, signal.SampleRate, out);
        if (tellGroups && !out.Failed()) err.Write(text + "\n");
        if (!out.Failed()) warnOfClipping();
        return keylark::FinishOutputs(Program, out, err, 0);
    }
    // Opening with "wb" empties an existing file, which is why all checks of options and text come
    // before it.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return fail(path + ": cannot create: " + std::strerror(errno), 1);
    keylark::CheckedOutput wav(file, path);
    WriteSignal(*keyer, signal.SampleRate, wav);
    // Pushes out what is still buffered, so that a failure such as a full disk can show in wav
    // before its state is tested.
    wav.Flush();
    struct stat status {};
    // Asked while the file is open, because fileno may not be used after fclose. For a device or a
    // pipe, or if fstat fails, this is false and the path is not removed.
    const bool regular = fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode);
    // The result counts, because closing can be the first step to report a failed write.
    const bool closed = std::fclose(file) == 0;
    if (wav.Failed() || !closed) {
        // A file cut short would pass for a shorter signal; a device stays.
        if (regular) std::remove(path.c_str());
        return fail(
            wav.Failed() ? wav.Failure() : "cannot write " + path + ": " + std::strerror(errno), 1);
    }
    warnOfClipping();
    if (!tellGroups) return keylark::FinishOutputs(Program, out, err, 0);
    // A separate CheckedOutput over the same stream, so that a failure is described as one of the
    // groups and not of the WAV, which is already complete in its file.
    keylark::CheckedOutput told(stdout, "the groups keyed to standard output");
    if (outputClosed) told.MarkClosed();
    told.Write(text + "\n");
    return keylark::FinishOutputs(Program, told, err, 0);
}
