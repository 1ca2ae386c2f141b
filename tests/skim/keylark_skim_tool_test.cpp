// keylark-skim run as a user runs it, on bands written to files and pipes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "signal/band_signal.h"

namespace keylark {
namespace {

using testing::HasSubstr;

// What one run of the tool left behind; Status is its exit code, or -1 if the shell did not exit
// normally.
struct Ran {
    int Status;
    std::string Out, Err;
};

// Reads the file as raw bytes, so a PNG survives unchanged; a file that cannot be opened gives an
// empty string.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives each test its own temporary directory, which holds the input bands, the pictures and the
// captured output. Band makes samples, WriteWave stores them, and Skim runs the tool on them and
// reads back what it printed.
class SkimToolTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the unique name over the six X's in place, hence the writable buffer.
        std::string pattern = ::testing::TempDir() + "keylark_skim_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern + "/";
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    std::string Path(const std::string& name) const { return dir_ + name; }

    // The tool with its arguments (already quoted where need be), through the shell.
    Ran Skim(const std::string& arguments, const std::string& before = "") const {
        // KEYLARK_SKIM is a string literal, joined to the space after it. Text in before goes
        // ahead of the tool, such as "cat file | "; the tool is then last in the pipeline, so the
        // shell's status is still the tool's. Each run overwrites the out and err files, which is
        // why their contents are returned as copies.
        const std::string command = before + KEYLARK_SKIM " " + arguments + " >'" + Path("out") + "' 2>'" +
                                    Path("err") + "'";
        // system returns a wait status, not an exit code; WEXITSTATUS means something only when
        // WIFEXITED holds.
        const int wait = std::system(command.c_str());
        return {WIFEXITED(wait) ? WEXITSTATUS(wait) : -1, Slurp(Path("out")), Slurp(Path("err"))};
    }

    // A band of stations as 16-bit samples, I and Q interleaved for I/Q.
    std::vector<short> Band(int rate, bool iq, const std::vector<KeyedSignal>& stations, double seconds) const {
        BandOptions options;
        options.SampleRate = rate;
        options.Iq = iq;
        BandSignal band(options, stations, {});
        std::vector<std::complex<float>> samples(static_cast<std::size_t>(seconds * rate));
        band.Render(samples);
        std::vector<short> pcm;
        for (const auto s : samples) {
            pcm.push_back(static_cast<short>(std::lround(s.real())));
            // I/Q gives two shorts a sample: 12.5 s at 48000 is 600000 samples and 1200000 shorts.
            // Real audio keeps the real part alone.
            if (iq) pcm.push_back(static_cast<short>(std::lround(s.imag())));
        }
        return pcm;
    }

    // The samples must already be interleaved if there is more than one channel. A failed ASSERT
    // here leaves this helper, not the test that called it.
    void WriteWave(const std::string& path, int rate, int channels, const std::vector<short>& pcm) const {
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = channels;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr);
        // sf_writef_short counts frames, not single samples, hence the division by the channels.
        sf_writef_short(file, pcm.data(), static_cast<sf_count_t>(pcm.size() / static_cast<std::size_t>(channels)));
        sf_close(file);
    }

    std::string dir_;
};

// The tests' patterns rely on these values: the 24 WPM they expect in the output is the speed set
// here.
KeyedSignal Station(double hz, std::string text) {
    KeyedSignal s;
    s.FrequencyHz = hz;
    s.WordsPerMinute = 24.0;
    s.SnrDb = 20.0;
    s.StartSeconds = 0.5;
    s.Text = std::move(text);
    return s;
}

// A receiver's audio: spots at the dial plus the audio frequency (minus it
// on lower sideband), JSON lines for every event, and the waterfall picture.
TEST_F(SkimToolTest, SpotsTextAndPictureFromAReceiversAudio) {
    WriteWave(Path("band.wav"), 8000, 1,
              Band(8000, false, {Station(700.0, "CQ TEST K1ABC K1ABC"), Station(1500.0, "CQ DE DL1XYZ DL1XYZ K")},
                   12.0));
    const Ran spots = Skim("--dial-khz 14020 --format spots --waterfall '" + Path("band.png") + "' '" +
                           Path("band.wav") + "'");
    EXPECT_EQ(spots.Status, 0) << spots.Err;
    // MatchesRegex must match the whole output, so a third spot, or the two in the other order,
    // fails. The frequencies are 14020 + 0.7 and 14020 + 1.5 kHz.
    EXPECT_THAT(spots.Out, testing::MatchesRegex("DX de KEYLARK-1: +14020.7  K1ABC +CW +[0-9]+ dB +24 WPM  CQ  0000Z\n"
                                                 "DX de KEYLARK-1: +14021.5  DL1XYZ +CW +[0-9]+ dB +24 WPM  DE  0000Z\n"));
    // The first four bytes of the PNG signature; only these are checked, not the picture.
    EXPECT_EQ(Slurp(Path("band.png")).substr(0, 4), "\x89PNG");

    // Without --format the tool prints text lines. On lower sideband the audio is subtracted: 7040
    // - 0.7 = 7039.30 and 7040 - 1.5 = 7038.50.
    const Ran lsb = Skim("--dial-khz 7040 --lsb '" + Path("band.wav") + "'");
    // Each station's over on a line of its own, whole words only.
    EXPECT_THAT(lsb.Out, testing::ContainsRegex("00:00:0[0-9].[0-9]    7039.30  24 WPM   [0-9]+ dB  CQ TEST K1ABC K1ABC\n"));
    EXPECT_THAT(lsb.Out, testing::ContainsRegex("00:00:0[0-9].[0-9]    7038.50  24 WPM   [0-9]+ dB  CQ DE DL1XYZ DL1XYZ\n"));

    const Ran json = Skim("--format jsonl '" + Path("band.wav") + "'");
    for (const char* kind : {"found", "text", "spot", "lost"}) {
        EXPECT_THAT(json.Out, HasSubstr(std::string("{\"event\":\"") + kind + "\"")) << kind;
    }
    EXPECT_THAT(json.Out, HasSubstr("\"call\":\"DL1XYZ\",\"context\":\"DE\""));
}

// I/Q from a pipe: stations below and above the centre.
TEST_F(SkimToolTest, IqFromAPipe) {
    const std::vector<short> pcm =
        Band(48000, true, {Station(-3000.0, "CQ TEST K1ABC K1ABC"), Station(4200.0, "CQ TEST K2XYZ K2XYZ")}, 12.5);
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the tool reads it. The samples go out in the machine's own byte order, without a
    // header, so the rate has to be given by option.
    std::ofstream(Path("band.raw"), std::ios::binary)
        .write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(pcm.size() * sizeof(short)));
    // The lone "-" makes the tool read standard input. The offsets carry their sign: 14050 - 3 =
    // 14047.0 and 14050 + 4.2 = 14054.2 kHz.
    const Ran ran = Skim("--iq --raw --rate 48000 --center-khz 14050 --format spots -", "cat '" + Path("band.raw") + "' | ");
    EXPECT_EQ(ran.Status, 0) << ran.Err;
    EXPECT_THAT(ran.Out, HasSubstr("14047.0  K1ABC"));
    EXPECT_THAT(ran.Out, HasSubstr("14054.2  K2XYZ"));
}

// A usage or input mistake must end with status 2, name its cause on standard error and print
// nothing on standard output.
TEST_F(SkimToolTest, MistakesAreNamedAndStop) {
    WriteWave(Path("mono.wav"), 8000, 1, std::vector<short>(8000, 0));
    struct Case {
        std::string Arguments;
        const char* Message;
    };
    // Arguments is a std::string because the last two cases contain the temporary directory, known
    // only at run time. The x stands where an input file would, so that the option is the mistake
    // found.
    const std::vector<Case> cases = {
        {"--bogus x", "unknown option --bogus"},
        {"--format csv x", "--format: 'csv' is not one of text, spots, jsonl"},
        {"--iq --dial-khz 7000 x", "--dial-khz: is for real audio"},
        {"--center-khz 7000 x", "--center-khz: needs --iq"},
        {"--threads 0 x", "--threads"},
        {"--max-channels 0 x", "--max-channels"},
        {"", "no input file"},
        {"'" + Path("missing.wav") + "'", "missing.wav: cannot open: No such file or directory"},
        {"--iq '" + Path("mono.wav") + "'", "I/Q input needs two channels"},
    };
    for (const Case& c : cases) {
        const Ran ran = Skim(c.Arguments);
        EXPECT_EQ(ran.Status, 2) << c.Arguments;
        EXPECT_THAT(ran.Err, HasSubstr(c.Message)) << c.Arguments;
        EXPECT_EQ(ran.Out, "") << c.Arguments;
    }
}

// A full disk or a picture that cannot be written: named, status 1, as the
// other tools do; a closed pipe ends quietly.
TEST_F(SkimToolTest, FailedWritesAreNamed) {
    WriteWave(Path("band.wav"), 8000, 1, Band(8000, false, {Station(700.0, "CQ TEST K1ABC K1ABC")}, 6.0));
    const std::string band = " '" + Path("band.wav") + "'";
    struct Case {
        std::string Command;
        int Status;
        const char* Message;
    };
    // Writes to /dev/full fail with "No space left on device". In the last case head quits after
    // one byte, and a later write raises SIGPIPE, signal 13, which bash reports as 128 + 13 = 141.
    // PIPESTATUS[0] picks the tool's status, as the pipeline's own would be head's. The backslash
    // keeps the outer shell from expanding it before bash runs.
    const std::vector<Case> cases = {
        {KEYLARK_SKIM + band + " >/dev/full", 1, "keylark-skim: cannot write the skimmed text: No space left on device"},
        {KEYLARK_SKIM " --version >/dev/full", 1, "cannot write the skimmed text"},
        {KEYLARK_SKIM " --waterfall '" + Path("no/such/folder.png") + "'" + band + " >/dev/null", 1, "folder.png"},
        {KEYLARK_SKIM " --format jsonl" + band + " | head -c 1 >/dev/null; exit \\${PIPESTATUS[0]}", 141, ""},
    };
    for (const Case& c : cases) {
        // Skim cannot be used here, since it sends standard output to a file itself. system starts
        // sh, which need not know PIPESTATUS, so bash is called by name.
        const std::string command = "bash -c \"" + c.Command + " 2>'" + Path("err") + "'\"";
        const int wait = std::system(command.c_str());
        EXPECT_EQ(WIFEXITED(wait) ? WEXITSTATUS(wait) : -1, c.Status) << c.Command;
        const std::string err = Slurp(Path("err"));
        if (*c.Message == '\0') {
            EXPECT_EQ(err, "") << c.Command;
        } else {
            EXPECT_THAT(err, HasSubstr(c.Message)) << c.Command;
        }
    }
}

}  // namespace
}  // namespace keylark
