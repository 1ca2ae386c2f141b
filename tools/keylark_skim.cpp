// keylark-skim: every CW signal in a receiver's passband or an SDR's band
// decoded at once, written as text, spots or JSON lines as it is decoded.
#include <array>
#include <cstdio>
#include <ctime>
#include <exception>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <unistd.h>

#include "cluster/cluster_server.h"
#include "keylark_version.h"
#include "output/checked_output.h"
#include "skim/event_format.h"
#include "skim/skimmer.h"
#include "sound/band_source.h"
#include "tools/command_line.h"
#include "waterfall/waterfall_image.h"

namespace {

// Reads a band recording or live stream block by block, decodes the signals in it and writes each
// resulting line at once, with an optional telnet node and waterfall picture fed from the same
// events. main parses and cross-checks the options, then SkimBand builds the parts and runs the
// loop. Samples go from the BandSource into the Skimmer, which calls back LineWriter with events,
// and LineWriter passes them to the output, the node and the picture. At the end the skimmer is
// flushed before the node is closed and the picture written, so that the last spots reach both.
constexpr const char* Program = "keylark-skim";

using keylark::ParseNumber;
using keylark::ParseWholeNumber;
using keylark::Require;
using keylark::RequireValue;
using keylark::skim::EventFormat;

constexpr const char* Usage =
    "usage: keylark-skim [options] FILE\n"
    "       keylark-skim --raw --rate HZ [--channels N] [options] -\n"
    "\n"
    "Decodes every Morse (CW) signal in a band at once: a receiver's audio passband\n"
    "(8-48 kHz) or an SDR's I/Q (48, 96 or 192 kHz). Any file libsndfile reads;\n"
    "FILE - reads standard input.\n"
    "\n"
    "  --iq                 the input is I/Q: two channels, I first\n"
    "  --center-khz F       I/Q: the radio frequency at the band's centre\n"
    "  --dial-khz F         real audio: the receiver's dial frequency\n"
    "  --lsb                real audio: lower sideband (radio = dial - audio)\n"
    "  --raw                input is 16-bit little-endian samples, no header\n"
    "  --rate HZ            raw: the sample rate (default 48000)\n"
    "  --channels N         raw: the channel count (default 1, or 2 with --iq)\n"
    "  --format text|spots|jsonl\n"
    "                       text: a line per stretch decoded, TIME FREQUENCY WPM S/N\n"
    "                       text (default); spots: DX cluster spot lines of callsigns\n"
    "                       given out after CQ, TEST or DE; jsonl: one JSON object a\n"
    "                       line for each signal found, text, spot and signal lost\n"
    "  --clock              times from the wall clock (UTC), not into the input\n"
    "  --respot-minutes M   a callsign is spotted again on the same frequency only\n"
    "                       after M minutes (default 10)\n"
    "  --spotter NAME       the name in spot lines (default KEYLARK-1)\n"
    "  --threads N          decode the channels on N threads (default 1)\n"
    "  --telnet [ADDRESS:]PORT\n"
    "                       also serve the spots as a DX-cluster node: logging\n"
    "                       programs connect by telnet (address 127.0.0.1 unless\n"
    "                       given, 0.0.0.0 for the network; port 0 takes a free one)\n"
    "  --waterfall FILE.png a picture of the band over time, each spot's callsign\n"
    "                       written where it was heard\n"
    "  --signs punctuation|prosigns\n"
    "                       .-.-. -...- .-... as + = & (default) or as <AR> <BT> <AS>\n"
    "  -h, --help           this text\n"
    "  --version            the version\n"
    "\n"
    "Example: keylark-skim --iq --center-khz 14050 --format spots band.wav\n"
    "Exit status: 0 if the input was skimmed, 1 if the text or the picture could not\n"
    "be written, 2 if an option was wrong, the input could not be read or the node\n"
    "could not listen.\n";

// Filled by the setters and completed later: CheckCommandLine may set the raw channel count, and
// SkimBand adds the start time and the sample rate.
struct CommandLine {
    keylark::BandInput Input;
    // Tells an explicit --channels 1 from the default, which --iq would raise to 2.
    bool ChannelsGiven = false;
    keylark::skim::SkimSettings Skim;
    keylark::skim::FormatSettings Format;
    // Both options store into the same base frequency, so these flags are the only record of which
    // one was used. CheckCommandLine needs that to refuse the one that does not fit the input.
    bool DialGiven = false, CentreGiven = false;
    // Empty means that no picture is made.
    std::string Waterfall;
    std::optional<keylark::cluster::ListenAddress> Telnet;
    bool Help = false;
    bool Version = false;
};

// Pairs each word accepted after --format with its value; ParseChoice looks the word up here.
constexpr std::array<keylark::Choice<EventFormat>, 3> Formats{{
    {"text", EventFormat::Text},
    {"spots", EventFormat::Spots},
    {"jsonl", EventFormat::Jsonl},
}};
constexpr std::array<keylark::Choice<keylark::adaptive::SignReading>, 2> Signs{{
    {"punctuation", keylark::adaptive::SignReading::Punctuation},
    {"prosigns", keylark::adaptive::SignReading::Prosigns},
}};

void SetFormat(CommandLine& c, std::string_view option, std::string_view value) {
    c.Format.Format = keylark::ParseChoice<EventFormat>(option, value, Formats);
}

// Serves --center-khz and --dial-khz, which both set BaseKhz. They cannot overwrite each other
// unnoticed: with --iq the dial is refused and without it the centre is, so giving both fails in
// either case.
void SetKhz(CommandLine& c, std::string_view option, std::string_view value, bool centre) {
    const double khz = ParseNumber(option, value);
    // 0 is accepted, and the upper limit of 1e8 kHz is 100 GHz.
    RequireValue(khz >= 0.0 && khz < 1e8, option, value, "is not a frequency in kHz");
    c.Format.Plan.Known = true;
    c.Format.Plan.BaseKhz = khz;
    (centre ? c.CentreGiven : c.DialGiven) = true;
}

void SetSpotter(CommandLine& c, std::string_view option, std::string_view value) {
    // The size counts bytes, so a letter outside ASCII takes more than one of the 12. The name is
    // used in the spot lines and also given to the telnet node.
    RequireValue(!value.empty() && value.size() <= 12 && value.find_first_of(" \t\r\n") == std::string_view::npos,
                 option, value, "is not a name of 1 to 12 characters without blanks");
    c.Format.Spotter = std::string(value);
}

void SetHelp(CommandLine& c, std::string_view, std::string_view) {
    c.Help = true;
}

void SetTelnet(CommandLine& c, std::string_view option, std::string_view value) {
    // An empty optional is the parser's sign of a malformed address, and it is also what stands
    // for no --telnet. The test that follows keeps a mistyped address from passing silently as no
    // node at all.
    c.Telnet = keylark::cluster::ParseListenAddress(value);
    RequireValue(c.Telnet.has_value(), option, value, "is not [ADDRESS:]PORT with a port from 0 to 65535");
}

// Each rule gives a name, whether a value follows, and a function to store it. --iq sets two
// flags, one for reading the input and one for the skimmer, which have to agree.
constexpr std::array<keylark::OptionRule<CommandLine>, 19> Rules{{
    {"--iq", false, [](CommandLine& c, std::string_view, std::string_view) { c.Input.Iq = c.Skim.Iq = true; }},
    {"--center-khz", true, [](CommandLine& c, std::string_view o, std::string_view v) { SetKhz(c, o, v, true); }},
    {"--dial-khz", true, [](CommandLine& c, std::string_view o, std::string_view v) { SetKhz(c, o, v, false); }},
    {"--lsb", false,
     [](CommandLine& c, std::string_view, std::string_view) { c.Format.Plan.LowerSideband = true; }},
    {"--raw", false, [](CommandLine& c, std::string_view, std::string_view) { c.Input.Raw = true; }},
    {"--rate", true,
     [](CommandLine& c, std::string_view o, std::string_view v) {
         c.Input.RawRate = static_cast<int>(ParseWholeNumber(o, v, 1000, 10'000'000));
     }},
    {"--channels", true,
     [](CommandLine& c, std::string_view o, std::string_view v) {
         c.Input.RawChannels = static_cast<int>(ParseWholeNumber(o, v, 1, 64));
         // Recorded even if the number equals the default, so that --iq leaves an explicit count
         // alone.
         c.ChannelsGiven = true;
     }},
    {"--format", true, SetFormat},
    {"--clock", false, [](CommandLine& c, std::string_view, std::string_view) { c.Format.Clock = true; }},
    {"--respot-minutes", true,
     [](CommandLine& c, std::string_view o, std::string_view v) {
         const double minutes = ParseNumber(o, v);
         RequireValue(minutes >= 0.0 && minutes <= 10000.0, o, v, "is not 0 to 10000 minutes");
         // Minutes on the command line, seconds inside: the 10 of the help text would be 600. 0 is
         // allowed and gives a period of no length.
         c.Skim.RespotSeconds = 60.0 * minutes;
     }},
    {"--spotter", true, SetSpotter},
    {"--threads", true,
     [](CommandLine& c, std::string_view o, std::string_view v) {
         c.Skim.Threads = static_cast<int>(ParseWholeNumber(o, v, 1, 64));
     }},
    {"--max-channels", true,
     [](CommandLine& c, std::string_view o, std::string_view v) {
         c.Skim.MaxChannels = static_cast<std::size_t>(ParseWholeNumber(o, v, 1, 100000));
     }},
    {"--signs", true,
     [](CommandLine& c, std::string_view o, std::string_view v) {
         c.Skim.Signs = keylark::ParseChoice<keylark::adaptive::SignReading>(o, v, Signs);
     }},
    {"--waterfall", true,
     [](CommandLine& c, std::string_view o, std::string_view v) {
         // An empty name would look the same as no --waterfall, so it is refused instead of
         // ignored.
         RequireValue(!v.empty(), o, v, "is not a file name");
         c.Waterfall = std::string(v);
     }},
    {"--telnet", true, SetTelnet},
    {"--help", false, SetHelp},
    {"-h", false, SetHelp},
    {"--version", false, [](CommandLine& c, std::string_view, std::string_view) { c.Version = true; }},
}};

// Each line goes out as soon as it is made, so a pipe shows it at once; the
// node's clients get each spot as --format spots prints it.
class LineWriter : public keylark::skim::SkimEventSink {
  public:
    // Keeps a reference to settings but copies them for the spots, so the caller's object must
    // outlive the writer and must be complete, start time included, before the writer is made. A
    // later change would reach the printed lines but not the node's.
    LineWriter(const keylark::skim::FormatSettings& settings, keylark::CheckedOutput& out)
        : settings_(settings), spotSettings_(settings), out_(out) {
        spotSettings_.Format = EventFormat::Spots;
    }
    // A spot goes to the picture and the node whatever --format says, and before the line is made,
    // so clients still get spots when the chosen format prints something else.
    void OnEvent(const keylark::skim::SkimEvent& event) override {
        if (event.Kind == keylark::skim::SkimEventKind::Spot) {
            if (Waterfall != nullptr) Waterfall->AddSpot(event.Text, event.FrequencyHz, event.TimeSeconds);
            if (Node != nullptr) Node->Publish(keylark::skim::FormatEvent(event, spotSettings_));
        }
        const std::string line = keylark::skim::FormatEvent(event, settings_);
        // An empty line means that the chosen format has nothing to print for this event, so there
        // is nothing to write or flush either.
        if (line.empty()) return;
        out_.Write(line);
        out_.Flush();
    }
    // Both pointers are optional and not owned. SkimBand sets them once the objects exist, and
    // null switches that part off.
    keylark::WaterfallImage* Waterfall = nullptr;
    keylark::cluster::ClusterServer* Node = nullptr;

  private:
    const keylark::skim::FormatSettings& settings_;
    keylark::skim::FormatSettings spotSettings_;
    keylark::CheckedOutput& out_;
};

// Holds the rules that involve more than one option, which can be judged only after the whole line
// is read, as --iq may come last.
void CheckCommandLine(CommandLine& c, const std::vector<std::string>& files) {
    Require(!(c.Input.Iq && c.DialGiven), "--dial-khz", "is for real audio; I/Q takes --center-khz");
    Require(c.Input.Iq || !c.CentreGiven, "--center-khz", "needs --iq");
    Require(!(c.Input.Iq && c.Format.Plan.LowerSideband), "--lsb", "is for real audio, not --iq");
    // "--raw --iq" reads two channels, while "--raw --iq --channels 4" keeps 4.
    if (c.Input.Iq && c.Input.Raw && !c.ChannelsGiven) c.Input.RawChannels = 2;
    // These two tests leave exactly one file name, on which main relies when it takes the first.
    if (files.empty()) throw keylark::UsageError("no input file (- reads standard input)");
    if (files.size() > 1) throw keylark::UsageError("one input at a time: a band is one recording");
}

// Skims the band in file to its end, serving the spots with --telnet. The
// status: 2 when the input cannot be read or skimmed or the node cannot
// listen, 1 when the picture cannot be written; a failed output is the
// caller's to report.
int SkimBand(const std::string& file, CommandLine& commandLine, keylark::CheckedOutput& out,
             const std::function<void(const std::string&)>& report) {
    // Set before the writer is built, because the writer copies the settings for its spot lines.
    commandLine.Format.StartTime = std::time(nullptr);
    // Declared outside the try block, so it outlives the skimmer that calls it and the node and
    // picture it points to.
    LineWriter writer(commandLine.Format, out);
    try {
        // Clients may connect before a live input's first samples come.
        std::optional<keylark::cluster::ClusterServer> node;
        if (commandLine.Telnet) {
            // Made before the skimmer, so it is also destroyed after it, and the writer's pointer
            // stays valid for as long as the skimmer exists.
            node.emplace(keylark::cluster::NodeSettings{*commandLine.Telnet, commandLine.Format.Spotter});
            writer.Node = &*node;
            // The address is asked of the node, not taken from the option, because with port 0 the
            // actual port is known only once the node listens.
            report("serving spots on " + keylark::cluster::Describe(node->Address()) + " (telnet)");
        }
        keylark::BandSource source(file, commandLine.Input);
        // The rate comes from the opened source, and it has to be stored before the skimmer is
        // built from these settings.
        commandLine.Skim.SampleRate = source.SampleRate();
        keylark::skim::Skimmer skimmer(commandLine.Skim, writer);
        std::optional<keylark::WaterfallImage> waterfall;
        if (!commandLine.Waterfall.empty()) {
            // The picture spans the frequencies the input can hold. I/Q at 96000 Hz runs from
            // -48000 to 48000 Hz around the centre; real audio at 48000 Hz runs from 0 to 24000.
            const double half = 0.5 * source.SampleRate();
            waterfall.emplace(skimmer.Survey().Layout(), commandLine.Input.Iq ? -half : 0.0, half);
            writer.Waterfall = &*waterfall;
            // The lambda refers to the local picture, which takes its layout from the skimmer's
            // survey and therefore has to be made after it.
            skimmer.ObserveHops([&](const keylark::skim::BandSurvey& survey, double seconds) {
                waterfall->AddHop(survey, seconds);
            });
        }
        std::vector<std::complex<float>> samples(8192);
        // What was read before a read error is still decoded to its end.
        std::exception_ptr readError;
        try {
            // A count of 0 ends the input. The buffer is reused for each block, so only its first
            // n samples are fed; the rest may be left from an earlier read.
            while (const std::size_t n = source.Read(samples)) {
                skimmer.Feed(std::span(samples.data(), n));
                if (out.Failed()) break;  // nowhere left to put the text
            }
        } catch (const keylark::SoundError&) {
            // Only errors of the input are held back this way; other exceptions leave at once for
            // the handlers below.
            readError = std::current_exception();
        }
        // Brings out what the skimmer still holds at the end of the input. It is skipped after a
        // failed output, as the text would have nowhere to go.
        if (!out.Failed()) skimmer.Flush();
        // The clients have their spots, and the picture is of what was read,
        // even when the reading failed.
        if (node) node->Close();
        // Written after the flush, since spots found there are still drawn into the picture. A
        // failure here throws ImageError and ends with status 1.
        if (waterfall) waterfall->Write(commandLine.Waterfall);
        // Raises the stored error again inside the outer try, so a read that breaks off midway is
        // reported like a file that could not be opened, with status 2.
        if (readError) std::rethrow_exception(readError);
    } catch (const keylark::SoundError& e) {
        report(file + ": " + e.what());
        return 2;
    } catch (const keylark::skim::SettingsError& e) {
        report(e.what());
        return 2;
    } catch (const keylark::cluster::ClusterError& e) {
        report(std::string("--telnet: ") + e.what());
        return 2;
    } catch (const keylark::ImageError& e) {
        report(e.what());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The descriptors are reserved before the input, the node or the picture opens one. Otherwise
    // a stream closed at the start would leave its number free for a file or socket, and output
    // meant for the stream would end up there.
    keylark::ReserveStandardStream(STDIN_FILENO);
    keylark::CheckedOutput out(stdout, "the skimmed text");
    keylark::CheckedOutput err(stderr, "to standard error");
    if (keylark::ReserveStandardStream(STDOUT_FILENO)) out.MarkClosed();
    if (keylark::ReserveStandardStream(STDERR_FILENO)) err.MarkClosed();
    const auto report = [&](const std::string& message) { err.Write(std::string(Program) + ": " + message + "\n"); };

    CommandLine commandLine;
    std::vector<std::string> files;
    try {
        files = keylark::ParseCommandLine<CommandLine>(
            std::span<char* const>(argv + 1, static_cast<std::size_t>(argc - 1)),
            Rules, commandLine);
        // Comes before CheckCommandLine, so that --help and --version need no input file.
        if (commandLine.Help || commandLine.Version) {
            out.Write(commandLine.Help ? std::string(Usage)
                                       : std::string(Program) + " " + KEYLARK_VERSION + "\n");
            return keylark::FinishOutputs(Program, out, err, 0);
        }
        CheckCommandLine(commandLine, files);
    } catch (const keylark::UsageError& e) {
        report(std::string(e.what()) + " (see --help)");
        return keylark::FinishOutputs(Program, out, err, 2);
    }
    const int status = SkimBand(files.front(), commandLine, out, report);
    // A failed text output does not change SkimBand's status. FinishOutputs is given both outputs
    // together with that status, and its result is what the program returns.
    return keylark::FinishOutputs(Program, out, err, status);
}
