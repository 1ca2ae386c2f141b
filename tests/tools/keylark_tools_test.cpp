// The two programs run as a user runs them: generate, decode, compare.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/decoder.h"
#include "decoding/decoded_text_writer.h"
#include "decoding/stream_decoder.h"
#include "keylark_version.h"
#include "signal/code_groups.h"
#include "signal/morse_signal.h"

namespace keylark {
namespace {

// The decoder times its first ten marks against a guess; the words after this
// calibration run are compared exactly.
constexpr const char* Calibration = "VVV VVV ";
// Keyed after Calibration in one text, so the decoder's timing has settled by the first CQ.
// AfterCalibration drops the two VVV words before the comparison.
constexpr const char* Message = "CQ CQ DE K1ABC K1ABC PSE K 5NN TU 73 ?";

// What one shell command left behind: its exit status, or -1 when the shell did not end by
// exiting, and both output streams byte for byte, so a WAV on standard output fits in out too.
struct Ran {
    int status;
    std::string out;
    std::string err;
};

// Wraps a string in single quotes so that the shell takes it as one literal word. A single quote
// cannot stand inside such quotes, so it closes them, adds an escaped quote and opens them again:
// it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
    std::string q = "'";
    for (const char c : s) {
        if (c == '\'') {
            q.append("'\\''");
        } else {
            q.push_back(c);
        }
    }
    q.push_back('\'');
    return q;
}

// Reads in binary mode so that WAV bytes compare exactly. A file that cannot be opened gives an
// empty string and no failure, so a test that relies on the content has to check it.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary: it is flushed and closed at the end of the statement, so the file is
// complete before the next command reads it.
void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

class ToolsTest : public ::testing::Test {
  protected:
    // Each test gets a folder of its own, so fixed names such as cq.wav cannot clash between
    // tests. mkdtemp replaces the six X's in place and so needs the string's writable buffer.
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "keylark_tools_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern + "/";
    }
    // Removes the folder with all that the test put there, including sound files, fifos and
    // subfolders.
    void TearDown() override { std::system(("rm -rf " + Quote(dir_)).c_str()); }

    // Joins without a separator, because dir_ already ends in a slash.
    std::string Path(const std::string& name) const { return dir_ + name; }

    // A shell command line; the program's paths come from the build.
    Ran Shell(const std::string& command) const {
        // popen gives a single pipe, which carries standard output, so standard error goes to a
        // file that the next call overwrites. The redirection is added at the end of the command:
        // in a pipeline it belongs to the last program alone, and a command that redirects its own
        // standard error must be grouped in braces to keep that.
        const std::string err = Path("stderr.txt");
        FILE* pipe = popen((command + " 2>" + Quote(err)).c_str(), "r");
        Ran ran{};
        char chunk[4096];
        // Reads until the end of the stream before pclose, so that a program with much output is
        // not stopped by a full or closed pipe. Appending by count keeps the zero bytes of a WAV.
        for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) {
            ran.out.append(chunk, n);
        }
        const int wait = pclose(pipe);
        // pclose returns a wait status, not the exit code itself: an exit with 2 has to be
        // unpacked to 2. A shell ended by a signal gives -1, which no expected status in these
        // tests matches.
        ran.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
        ran.err = ReadFile(err);
        return ran;
    }

    // Runs a program with its arguments quoted one by one, so that a text with blanks, a tab or
    // parentheses arrives as a single argument and is not interpreted by the shell.
    Ran Run(const char* program, const std::vector<std::string>& args) const {
        std::string command = Quote(program);
        for (const std::string& a : args) command.append(" ").append(Quote(a));
        return Shell(command);
    }
    Ran Decode(const std::vector<std::string>& args) const { return Run(KEYLARK_DECODE, args); }
    // The decoder as a shell command, with its arguments quoted.
    std::string DecodeCommand(const std::vector<std::string>& args) const {
        // The command is returned and not run, so that a test can add a redirection or a pipe,
        // such as " >/dev/full", before giving it to Shell.
        std::string command = Quote(KEYLARK_DECODE);
        for (const std::string& a : args) command.append(" ").append(Quote(a));
        return command;
    }
    Ran Gen(const std::vector<std::string>& args) const { return Run(KEYLARK_GEN, args); }

    std::string dir_;
};

// Splits at any white space and drops empty words, so line ends, double blanks and a trailing
// blank make no difference when two outputs are compared this way.
std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// Drops the first two words, the VVV VVV of Calibration, however they were decoded: "VVE VVV CQ
// CQ" and "VVV VVV CQ CQ" both leave CQ CQ. The count is capped at the number of words, so a short
// or empty output gives an empty list. Calibration decoded as three words would shift the rest and
// fail the comparison.
std::vector<std::string> AfterCalibration(const std::string& text) {
    std::vector<std::string> words = Words(text);
    words.erase(words.begin(), words.begin() + std::min<std::size_t>(2, words.size()));
    return words;
}

// Writes samples already interleaved by channel. The write calls count single samples and not
// frames, so the whole size of the vector is passed whatever the channel count. A failed ASSERT
// here returns from this function only; the calling test goes on.
template <typename Sample>
void WriteSound(const std::string& path, const std::vector<Sample>& interleaved, int rate,
                int channels, int format) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    // Chosen at compile time: the branch not taken is discarded for that sample type, so its call
    // need not accept the pointer. Anything but float is handed over as 16-bit samples.
    if constexpr (std::is_same_v<Sample, float>) {
        sf_write_float(file, interleaved.data(), static_cast<sf_count_t>(interleaved.size()));
    } else {
        sf_write_short(file, interleaved.data(), static_cast<sf_count_t>(interleaved.size()));
    }
    sf_close(file);
}

// Reads a one-channel file as 16-bit samples for comparison with KeyText. The buffer is sized in
// frames but the read counts samples, which agree for mono alone. A file that cannot be opened
// gives an empty vector, which fails a comparison with a keyed signal.
std::vector<std::int16_t> ReadMonoSound(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return {};
    std::vector<std::int16_t> samples(static_cast<std::size_t>(info.frames));
    // Shrinks to what was really read, so a file that holds less than its header says shows up as
    // a difference in length and not as trailing zeros.
    samples.resize(static_cast<std::size_t>(sf_read_short(file, samples.data(), info.frames)));
    sf_close(file);
    return samples;
}

// The whole round trip through both programs: text to WAV, WAV to text, compared with the text
// that was sent and not with an earlier output.
TEST_F(ToolsTest, DecodesWhatItGenerates) {
    struct Case {
        std::vector<std::string> gen;
        std::vector<std::string> decode;
    };
    const Case cases[] = {
        {{"--wpm", "12"}, {}},                                                   // clean, slow
        {{"--wpm", "16", "--snr", "30"}, {}},                                    // light noise
        {{"--wpm", "20", "--snr", "20", "--seed", "9"}, {}},                     // the usual speed
        {{"--wpm", "18", "--tone", "500", "--snr", "10"}, {"--filter", "500"}},  // the filter helps
    };
    const std::string text = std::string(Calibration) + Message;
    for (const Case& c : cases) {
        std::vector<std::string> gen = c.gen;
        // The output path and the text follow the case's own options. The same file is overwritten
        // in each round, so a failed Gen must stop the test, or the previous case's sound would be
        // decoded again.
        gen.insert(gen.end(), {"-o", Path("cq.wav"), text});
        ASSERT_EQ(Gen(gen).status, 0);
        std::vector<std::string> decode = c.decode;
        decode.push_back(Path("cq.wav"));
        const Ran ran = Decode(decode);
        EXPECT_EQ(ran.status, 0) << ran.err;
        EXPECT_EQ(AfterCalibration(ran.out), AfterCalibration(text)) << ran.out;
        ASSERT_FALSE(ran.out.empty());
        // Plain text ends its last line, so that a shell prompt or a following file's text starts
        // on a new one.
        EXPECT_EQ(ran.out.back(), '\n');
    }
}

// Each receiver option lands in the generator where it belongs: the file
// holds exactly what the generator makes of the same figures.
TEST_F(ToolsTest, ReceiverOptionsGiveTheGeneratorsReceiver) {
    // These figures and the option strings below must be kept equal by hand: IfFilterOptions{650,
    // 250, 6} is "650:250:6", for example. Equal seeds make the noise repeat, so the two signals
    // can be compared sample by sample, and a figure landing in the wrong field changes the file.
    SignalOptions options;
    options.SnrDb = 10;
    options.Seed = 7;
    options.EdgeMs = 0;
    options.Receiver.IfFilter = IfFilterOptions{650, 250, 6};
    options.Receiver.Agc = AgcOptions{1, 50, 300, 60};
    options.Receiver.Crashes = CrashOptions{30, 10};
    options.Receiver.Sweep = SweepOptions{0.5, 1, 400, 1000, -3, 2};
    options.Receiver.Bursts = BurstOptions{0.3, 0.7, 5};
    // Kept apart from the keyed options because the same receiver is asked for twice, once with a
    // text and once with noise alone.
    const std::vector<std::string> receiver{
        "--if-filter", "650:250:6", "--agc-times",         "1:50:300", "--crashes",
        "30:10",       "--sweep",   "0.5:1:400:1000:-3:2", "--bursts", "0.3:0.7:5"};
    std::vector<std::string> keyed{"--snr", "10", "--seed", "7", "--edges", "0"};
    keyed.insert(keyed.end(), receiver.begin(), receiver.end());
    keyed.insert(keyed.end(), {"-o", Path("keyed.wav"), "TEST"});
    ASSERT_EQ(Gen(keyed).status, 0);
    EXPECT_EQ(ReadMonoSound(Path("keyed.wav")), KeyText("TEST", options));

    // No keying: the receiver's noise alone, as long as asked.
    options.LeadSeconds = 3;
    // With no text, the lead of 3 s is the whole signal, which is what --noise-only 3 should give.
    options.TrailSeconds = 0;
    std::vector<std::string> quiet{"--noise-only", "3", "--snr", "10", "--seed", "7"};
    quiet.insert(quiet.end(), receiver.begin(), receiver.end());
    quiet.insert(quiet.end(), {"-o", Path("quiet.wav")});
    ASSERT_EQ(Gen(quiet).status, 0);
    const std::vector<std::int16_t> noise = ReadMonoSound(Path("quiet.wav"));
    // 3 s at the generator's default 8000 Hz are 24000 samples. The length is checked apart from
    // the content, so that a wrong duration is told plainly.
    EXPECT_EQ(noise.size(), 24000u);
    EXPECT_EQ(noise, KeyText("", options));
}

// Groups from the seed, keyed as the generator keys them, and the groups told
// beside the WAV: on standard output, or on standard error when the WAV is there.
TEST_F(ToolsTest, GroupsAreKeyedFromTheSeedAndTold) {
    SignalOptions options;
    // Low enough that the noise at 3 dB stays within full scale. A warning about clipped samples
    // would otherwise join the groups on standard error, which is compared whole below.
    options.Amplitude = 0.1;
    options.SnrDb = 3;
    options.Seed = 11;
    // One seed does two jobs: it picks the four groups here and, as options.Seed, the noise laid
    // over them. --seed 11 must reach both for the samples to match.
    const std::string groups = CodeGroups(4, 11);
    const std::vector<std::string> keyed{"--groups", "4", "--seed", "11", "--amplitude", "0.1", "--snr", "3"};
    std::vector<std::string> toPath = keyed;
    toPath.insert(toPath.end(), {"-o", Path("g.wav")});
    const Ran toFile = Gen(toPath);
    EXPECT_EQ(toFile.status, 0) << toFile.err;
    // With the WAV in a file, standard output is free for the groups, and standard error stays
    // empty.
    EXPECT_EQ(toFile.out, groups + "\n");
    EXPECT_EQ(toFile.err, "");
    EXPECT_EQ(ReadMonoSound(Path("g.wav")), KeyText(groups, options));
    std::vector<std::string> toOutput = keyed;
    toOutput.insert(toOutput.end(), {"-o", "-"});
    const Ran piped = Gen(toOutput);
    EXPECT_EQ(piped.status, 0) << piped.err;
    // Here the WAV has standard output to itself: one stray character of text would corrupt it, so
    // the bytes must equal the file's. The groups move to standard error.
    EXPECT_EQ(piped.out, ReadFile(Path("g.wav")));
    EXPECT_EQ(piped.err, groups + "\n");
}

// Noise too loud for full scale is clipped: the file is kept as made, and
// the share of samples clipped is told, to a file or through a pipe.
TEST_F(ToolsTest, ClippedNoiseIsToldAndTheFileKept) {
    // The amplitude is left at its default, as it is on the command line; at 0 dB that makes the
    // noise strong enough to clip.
    SignalOptions options;
    options.SnrDb = 0;
    options.Seed = 5;
    const std::vector<std::string> loud{"--snr", "0", "--seed", "5", "-o", Path("loud.wav"), "TEST"};
    const Ran clipped = Gen(loud);
    EXPECT_EQ(clipped.status, 0);
    // About a third of them at 0 dB and the usual amplitude.
    unsigned long long count = 0, total = 0;
    // Room for the 199 characters that the format below lets through, and the closing zero.
    char rest[200] = {};
    // Three conversions mean that both counts and the rest of the line were found after the exact
    // opening words. The last one stops at the line end.
    ASSERT_EQ(std::sscanf(clipped.err.c_str(), "keylark-gen: warning: %llu of the %llu samples %199[^\n]",
                          &count, &total, rest),
              3)
        << clipped.err;
    EXPECT_TRUE(std::string(rest).ends_with(
        "lay beyond full scale and were clipped; a lower --amplitude keeps them within it"))
        << clipped.err;
    // The warning counts the whole signal, silence before and after the marks included, not just
    // the keyed part.
    EXPECT_EQ(total, KeyText("TEST", options).size());
    // A loose band around a third: of 40000 samples, more than 10000 and fewer than 16000. It
    // catches a count that is off by a factor without fixing the exact figure.
    EXPECT_GT(static_cast<double>(count), 0.25 * static_cast<double>(total));
    EXPECT_LT(static_cast<double>(count), 0.40 * static_cast<double>(total));
    // The clipped samples are in the file just as KeyText gives them; the warning does not go with
    // a second scaling of the signal.
    EXPECT_EQ(ReadMonoSound(Path("loud.wav")), KeyText("TEST", options));
    const Ran piped = Gen({"--snr", "0", "--seed", "5", "-o", "-", "TEST"});
    EXPECT_EQ(piped.out, ReadFile(Path("loud.wav")));
    // The warning names no destination, so it reads the same for a file and for a pipe, and it
    // stays out of the WAV on standard output.
    EXPECT_EQ(piped.err, clipped.err);

    // The same 0 dB with a smaller amplitude: signal and noise shrink together, nothing reaches
    // full scale, and no warning is given.
    const Ran within = Gen({"--amplitude", "0.05", "--snr", "0", "-o", Path("within.wav"), "TEST"});
    EXPECT_EQ(within.status, 0);
    EXPECT_EQ(within.err, "");
}

// The reference is the decoder's output for the generator's own file, not the sent text, so the
// test is about rate, channels and container alone and not about how well the decoder copies.
TEST_F(ToolsTest, OtherRatesChannelsAndFormatsDecodeLikeTheProgramsOwn) {
    const std::string text = std::string(Calibration) + Message;
    ASSERT_EQ(Gen({"--wpm", "18", "-o", Path("own.wav"), text}).status, 0);
    const Ran own = Decode({Path("own.wav")});
    ASSERT_EQ(own.status, 0) << own.err;

    struct Case {
        const char* name;
        int rate;
        int channels;
        int format;
    };
    const Case cases[] = {
        {"stereo.wav", 44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {"mono.flac", 22050, 1, SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        {"stereo8k.aiff", 8000, 2, SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
    };
    for (const Case& c : cases) {
        // The signal is keyed afresh at the case's rate, not converted from 8000 Hz, so a
        // difference points to the decoder's reading of the file.
        SignalOptions options;
        options.WordsPerMinute = 18;
        options.SampleRate = c.rate;
        const std::vector<std::int16_t> mono = KeyText(text, options);
        std::vector<std::int16_t> interleaved;
        // Repeats each sample once per channel: mono a, b becomes a, a, b, b in stereo, so both
        // channels carry the same signal.
        for (const std::int16_t s : mono) interleaved.insert(interleaved.end(), c.channels, s);
        WriteSound(Path(c.name), interleaved, c.rate, c.channels, c.format);
        const Ran ran = Decode({Path(c.name)});
        EXPECT_EQ(ran.status, 0) << ran.err;
        EXPECT_EQ(AfterCalibration(ran.out), AfterCalibration(own.out)) << c.name;
    }
}

// The same samples through the library's decoder, recording the text pane.
class PaneRecorder : public DecodedTextWriter {
  public:
    // The format is the log's, so one decoding yields both references: the log goes to sink and
    // the pane's text is gathered here.
    PaneRecorder(const Decoder& d, CheckedOutput& sink)
        : DecodedTextWriter(d, TextFormat::Log, sink) {}
    // Keeps a copy of the text as bytes, then hands it to the base class, so that recording does
    // not change what the writer does with it.
    void AppendToLogView(std::u16string_view text) override {
        pane += ToLogBytes(text);
        DecodedTextWriter::AppendToLogView(text);
    }
    std::string pane;
};

// Compares the program's formats with the library driven directly on the same samples, so the
// reference depends on neither the command line nor the reading of sound files.
TEST_F(ToolsTest, FormatsGiveThePaneStreamAndTheLogOfTheDecoder) {
    SignalOptions options;
    options.WordsPerMinute = 20;
    options.SnrDb = 25;
    const std::string text = std::string(Calibration) + Message;
    ASSERT_EQ(Gen({"--wpm", "20", "--snr", "25", "-o", Path("cq.wav"), text}).status, 0);

    auto decoder = std::make_unique<Decoder>();
    const std::string logPath = Path("reference.log");
    // Binary mode, so that the CR LF line ends reach the file unaltered and can be compared byte
    // by byte.
    std::FILE* log = std::fopen(logPath.c_str(), "wb");
    CheckedOutput logOutput(log, "the log");
    PaneRecorder recorder(*decoder, logOutput);
    StreamDecoder stream(*decoder, recorder);
    stream.Feed(KeyText(text, options));
    // The order matters: the stream ends first, since its last text goes to the recorder; then the
    // recorder finishes; then fclose flushes the file, which ReadFile opens again below.
    stream.Finish();
    recorder.Finish();
    std::fclose(log);
    // Makes sure the reference holds decoded text. Without it an empty pane on both sides would
    // compare equal. It also fixes the pane's line ends as CR LF.
    ASSERT_NE(recorder.pane.find("K1ABC\r\n"), std::string::npos) << recorder.pane;

    const Ran pane = Decode({"--format", "pane", Path("cq.wav")});
    EXPECT_EQ(pane.out, recorder.pane);
    // Uses the joined spelling --format=log where the pane used two arguments, so both forms are
    // covered.
    const Ran logged = Decode({"--format=log", Path("cq.wav")});
    EXPECT_EQ(logged.out, ReadFile(logPath));
    // The words are the log's, without the empty ones.
    EXPECT_EQ(Words(Decode({Path("cq.wav")}).out), Words(logged.out));
}

TEST_F(ToolsTest, BadFilesAreReportedAndTheOthersStillDecoded) {
    ASSERT_EQ(Gen({"--wpm", "18", "-o", Path("good.wav"), "VVV VVV TEST"}).status, 0);
    const std::string good = ReadFile(Path("good.wav"));
    // 20 bytes end inside the 44-byte header of the WAV, so the sound has no usable description.
    // This differs from a file cut within its samples, which is decoded with a warning.
    WriteFile(Path("truncated.wav"), good.substr(0, 20));
    WriteFile(Path("notes.txt"), "These are not the samples you are looking for.\n");
    WriteFile(Path("empty.wav"), "");
    const Ran alone = Decode({Path("good.wav")});
    ASSERT_EQ(alone.status, 0);

    // Four kinds of bad input: no file, a broken header, plain text and no bytes at all. The error
    // lines are expected in this order.
    const std::vector<std::string> bad{"missing.wav", "truncated.wav", "notes.txt", "empty.wav"};
    // The good file stands both before and after the bad ones, so the expected output is its text
    // twice. A decoder that stopped at the first error, or carried something over from it, would
    // differ in the second copy.
    std::vector<std::string> args{Path("good.wav")};
    for (const std::string& b : bad) args.push_back(Path(b));
    args.push_back(Path("good.wav"));
    const Ran ran = Decode(args);
    // One bad input is enough for status 2, even though the good ones were decoded.
    EXPECT_EQ(ran.status, 2);
    EXPECT_EQ(ran.out, alone.out + alone.out);
    std::istringstream lines(ran.err);
    for (const std::string& b : bad) {
        std::string line;
        ASSERT_TRUE(std::getline(lines, line)) << ran.err;
        // rfind limited to position 0 is a test for a prefix: the line must begin with the program
        // and the file's path.
        EXPECT_EQ(line.rfind("keylark-decode: " + Path(b) + ": ", 0), 0u) << line;
        EXPECT_GT(line.size(), ("keylark-decode: " + Path(b) + ": ").size()) << "no reason";
    }
    // Tries to take one more character. At the end of the text this sets the end-of-file state and
    // good() is false; any further error line would leave it true.
    EXPECT_FALSE(lines.ignore().good()) << "one line per bad file: " << ran.err;
}

// What the programs' decoder cannot copy (a fast sender on an odd tone in
// noise) the adaptive engine copies from its first character, and the same
// from a pipe.
TEST_F(ToolsTest, TheAdaptiveEngineFindsToneAndSpeedByItself) {
    // Neither speed nor tone is told to the decoder in the first run, and the text has no
    // calibration words, so the very first CQ counts.
    ASSERT_EQ(Gen({"--wpm", "35", "--tone", "1234", "--snr", "6", "-o", Path("fast.wav"),
                   "CQ CQ DE K1ABC K1ABC PSE K"})
                  .status,
              0);
    const Ran adaptive = Decode({"--engine", "adaptive", Path("fast.wav")});
    EXPECT_EQ(adaptive.status, 0) << adaptive.err;
    // The blank before the line end is part of the expected text: the last word is closed like the
    // others.
    EXPECT_EQ(adaptive.out, "CQ CQ DE K1ABC K1ABC PSE K \n");
    // The default engine must give something else for this file. If both agreed, the test could
    // not tell whether --engine had any effect.
    EXPECT_NE(Decode({Path("fast.wav")}).out, adaptive.out);

    // sox strips the header and passes on the 16-bit mono samples at 8000 Hz; --raw is given no
    // rate or channels, so this also depends on its defaults being those.
    const Ran piped = Shell("sox -q " + Quote(Path("fast.wav")) + " -t raw - | " +
                            Quote(KEYLARK_DECODE) + " --engine adaptive --raw -");
    EXPECT_EQ(piped.out, adaptive.out) << piped.err;

    // A fixed tone gives the same copy; the engine's own tests cover the signs.
    EXPECT_EQ(
        Decode({"--engine=adaptive", "--tone", "1234", "--signs", "prosigns", Path("fast.wav")})
            .out,
        adaptive.out);
}

TEST_F(ToolsTest, RawSamplesFromAPipeDecodeAsTheFileDoes) {
    const std::string text = std::string(Calibration) + Message;
    SignalOptions options;
    options.SnrDb = 30;
    const std::vector<std::int16_t> samples = KeyText(text, options);
    WriteSound(Path("cq.wav"), samples, 8000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    std::string raw;
    for (const std::int16_t s : samples) {
        // Low byte first, written out by hand so that the order does not depend on the machine:
        // 0x1234 gives 34 then 12, and -2, which is 0xFFFE, gives FE then FF.
        raw += static_cast<char>(s & 0xFF);
        raw += static_cast<char>((s >> 8) & 0xFF);
    }
    WriteFile(Path("cq.raw"), raw);

    const Ran file = Decode({"--format", "pane", Path("cq.wav")});
    const Ran piped = Shell("cat " + Quote(Path("cq.raw")) + " | " + Quote(KEYLARK_DECODE) +
                            " --raw --format pane -");
    EXPECT_EQ(piped.status, 0) << piped.err;
    // Compared whole, calibration included: identical samples must give identical text from the
    // first character, whether they come with a header or without.
    EXPECT_EQ(piped.out, file.out);
}

// A valid header with no samples, and an empty raw stream, are good inputs that hold nothing:
// status 0 and not even a line end. An empty file where a WAV is expected is an error instead, as
// the test of bad files shows.
TEST_F(ToolsTest, SoundWithoutSamplesDecodesToNothing) {
    WriteSound(Path("none.wav"), std::vector<std::int16_t>{}, 8000, 1,
               SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    for (const Ran& ran :
         {Decode({Path("none.wav")}), Shell(Quote(KEYLARK_DECODE) + " --raw - </dev/null")}) {
        EXPECT_EQ(ran.status, 0) << ran.err;
        EXPECT_EQ(ran.out, "");
        EXPECT_EQ(ran.err, "");
    }
}

TEST_F(ToolsTest, StatsGiveOneStatusLinePerBlock) {
    SignalOptions options;
    options.LeadSeconds = 0;
    options.TrailSeconds = 10;  // ends quiet: no block beyond the input's is needed
    const std::vector<std::int16_t> samples = KeyText("VVV VVV", options);
    WriteSound(Path("v.wav"), samples, 8000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const Ran ran = Decode({"--stats", Path("v.wav")});
    EXPECT_EQ(ran.status, 0);
    std::istringstream lines(ran.err);
    std::string line;
    // Rounds up to whole blocks of 40960 samples, so a part block at the end has its status line
    // too: 40960 samples make 1 block, 40961 make 2.
    const std::size_t blocks = (samples.size() + 40959) / 40960;
    for (std::size_t block = 1; block <= blocks; ++block) {
        ASSERT_TRUE(std::getline(lines, line)) << ran.err;
        // Blocks are numbered from 1, and the line starts with the file's path as it was given.
        const std::string prefix = Path("v.wav") + ": block " + std::to_string(block) + ": S/N=";
        EXPECT_EQ(line.rfind(prefix, 0), 0u) << line;
        EXPECT_NE(line.find(" T=5 WPM="), std::string::npos) << line;
    }
    // No line may be left over: a further one would mean that an extra block was decoded after the
    // input's end.
    EXPECT_FALSE(std::getline(lines, line)) << line;
}

TEST_F(ToolsTest, CommandLineMistakesNameTheOptionAndStop) {
    // A valid file for the decoder cases, so that the mistake in the options is the sole reason to
    // fail.
    ASSERT_EQ(Gen({"-o", Path("ok.wav"), "E"}).status, 0);
    struct Case {
        const char* program;
        std::vector<std::string> args;
        const char* named;  // in the one line of the error
    };
    const std::string ok = Path("ok.wav");
    const std::string out = Path("out.wav");
    // Covers unknown options, values out of range or with trailing characters, missing values, and
    // options that do not go together. Some bounds depend on other figures: --tone 4000 is refused
    // because it is half the default rate of 8000 Hz, and --rate 1000 lowers the limit for the
    // filter to 500 Hz.
    const Case cases[] = {
        {KEYLARK_DECODE, {"--bogus", ok}, "--bogus"},
        {KEYLARK_DECODE, {"--filter", "300", ok}, "--filter"},
        {KEYLARK_DECODE, {"--sensitivity", "1", ok}, "--sensitivity"},
        {KEYLARK_DECODE, {"--sensitivity=0.5x", ok}, "--sensitivity"},
        {KEYLARK_DECODE, {"--format", "html", ok}, "--format"},
        {KEYLARK_DECODE, {"--stats=yes", ok}, "--stats"},
        {KEYLARK_DECODE, {"--engine", "fast", ok}, "--engine"},
        {KEYLARK_DECODE, {"--engine", "adaptive", "--tone", "100", ok}, "--tone"},
        {KEYLARK_DECODE, {"--engine", "adaptive", "--format", "pane", ok}, "--format"},
        {KEYLARK_DECODE, {"--sensitivity", "0.4", "--engine", "adaptive", ok}, "--sensitivity"},
        {KEYLARK_DECODE, {"--signs", "prosigns", ok}, "--signs"},
        {KEYLARK_DECODE, {ok, "--filter"}, "--filter"},
        {KEYLARK_DECODE, {}, "no input file"},
        {KEYLARK_DECODE, {"--rate", "48000", ok}, "--rate: needs --raw"},
        {KEYLARK_DECODE, {"--raw", "--channels", "0", "-"}, "--channels"},
        {KEYLARK_DECODE, {"--raw", "--rate", "44100.5", "-"}, "--rate"},
        {KEYLARK_GEN, {"--wpm", "0", "-o", out, "E"}, "--wpm"},
        {KEYLARK_GEN, {"--rate", "8000.5", "-o", out, "E"}, "--rate"},
        {KEYLARK_GEN, {"--tone", "4000", "-o", out, "E"}, "--tone"},
        {KEYLARK_GEN, {"E"}, "-o"},
        {KEYLARK_GEN, {"-o", out, "CQ (DX)"}, "')'"},
        {KEYLARK_GEN, {"--snr", "1e9", "-o", out, "E"}, "--snr"},
        {KEYLARK_GEN, {"--edges", "-1", "-o", out, "E"}, "--edges"},
        {KEYLARK_GEN, {"--noise-only", "5", "-o", out, "E"}, "--noise-only"},  // and a text
        {KEYLARK_GEN, {"--noise-only", "1e300", "-o", out}, "--noise-only"},
        {KEYLARK_GEN, {"--groups", "3", "-o", out, "E"}, "--groups"},  // and a text
        {KEYLARK_GEN, {"--groups", "0", "-o", out}, "--groups"},
        {KEYLARK_GEN, {"--groups", "100001", "-o", out}, "--groups"},
        {KEYLARK_GEN, {"--groups", "3", "--noise-only", "5", "-o", out}, "--noise-only"},
        {KEYLARK_GEN, {"--if-filter", "700", "-o", out, "E"}, "--if-filter"},
        {KEYLARK_GEN, {"--if-filter", "200:500", "-o", out, "E"}, "--if-filter"},  // below 0 Hz
        {KEYLARK_GEN, {"--if-filter", "700:500:1e19", "-o", out, "E"}, "--if-filter"},
        {KEYLARK_GEN,
         {"--rate", "1000", "--tone", "300", "--if-filter", "700:500", "-o", out, "E"},
         "--if-filter"},  // beyond half the rate
        {KEYLARK_GEN, {"--agc-times", "2:100", "-o", out, "E"}, "--agc-times"},
        {KEYLARK_GEN, {"--agc-times", "2:100:inf", "-o", out, "E"}, "--agc-times"},
        {KEYLARK_GEN, {"--crashes", "nan", "-o", out, "E"}, "--crashes"},
        {KEYLARK_GEN, {"--crashes", "10:100", "-o", out, "E"}, "--crashes"},
        {KEYLARK_GEN, {"--sweep", "0:3:300:5000", "-o", out, "E"}, "--sweep"},
        {KEYLARK_GEN, {"--sweep", "0:3:300:900:0:1", "-o", out, "E"}, "--sweep"},  // overlapping
        {KEYLARK_GEN, {"--bursts", "1:0", "-o", out, "E"}, "--bursts"},
    };
    for (const Case& c : cases) {
        const Ran ran = Run(c.program, c.args);
        EXPECT_EQ(ran.status, 2) << c.named;
        // Standard output stays empty, so a script that reads it cannot mistake a message for
        // decoded text or for a WAV.
        EXPECT_EQ(ran.out, "") << c.named;
        EXPECT_NE(ran.err.find(c.named), std::string::npos) << ran.err;
        // Counts line ends to hold the message to a single line; a usage text printed after it
        // would fail here.
        EXPECT_EQ(std::count(ran.err.begin(), ran.err.end(), '\n'), 1) << ran.err;
    }
    // Help that was asked for is not an error: it goes to standard output with status 0.
    for (const char* program : {KEYLARK_DECODE, KEYLARK_GEN}) {
        const Ran help = Run(program, {"--help"});
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.out.rfind("usage: ", 0), 0u) << help.out;
    }
}

// Every way a decode can fail or fall short is one line on standard error and
// a status: 1 for output that could not be written, 2 for an input that could
// not be decoded, 0 with a warning for one that ends before its header said.
TEST_F(ToolsTest, FailuresAreOneLineWithTheirStatus) {
    const std::string text = std::string(Calibration) + Message;
    ASSERT_EQ(Gen({"--wpm", "18", "-o", Path("cq.wav"), text}).status, 0);
    const std::string cq = Path("cq.wav");
    const std::string wav = ReadFile(cq);
    // Cuts the samples but leaves the header whole, so the header still promises the full length.
    WriteFile(Path("short.wav"), wav.substr(0, wav.size() / 2));
    // The header takes 44 bytes and a mono 16-bit frame 2. A file of 32044 bytes promises 16000
    // frames; its half, 16022 bytes, holds (16022 - 44) / 2 = 7989.
    const std::int64_t promised = static_cast<std::int64_t>(wav.size() - 44) / 2;
    const std::int64_t found = static_cast<std::int64_t>(wav.size() / 2 - 44) / 2;
    WriteSound(Path("1hz.wav"), std::vector<std::int16_t>(5, 1000), 1, 1,
               SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // Between the engines' limits: 4000 Hz is above the 2000 Hz that the default engine asks for
    // but below the adaptive engine's 5000 Hz, so the case below must name the adaptive engine.
    WriteSound(Path("4khz.wav"), std::vector<std::int16_t>(4000, 0), 4000, 1,
               SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    ASSERT_EQ(mkdir(Path("folder").c_str(), 0700), 0);
    // Ogg cannot count its frames without reading them all: nothing is promised.
    ASSERT_EQ(Shell("sox -q " + Quote(cq) + " " + Quote(Path("cq.ogg"))).status, 0);
    WriteFile(Path("short.ogg"), ReadFile(Path("cq.ogg")).substr(0, 3000));

    // /dev/full opens normally and refuses what is written to it, which stands in for a full disk.
    // With >&- the program starts with standard output closed, which gives the other message
    // below.
    const std::string noSpace =
        "keylark-decode: cannot write the decoded text: No space left on device";
    const std::string closed = "keylark-decode: cannot write the decoded text: Bad file descriptor";
    const std::string shortWarning = ": warning: the input ends after " + std::to_string(found) +
                                     " frames; its header promises " + std::to_string(promised);
    struct Case {
        std::string command;
        int status;
        std::string line;  // standard error, whole; "" for none
    };
    // The two commands that spoil standard error are in braces because Shell adds a redirection of
    // its own at the end. The shell applies redirections from left to right, so without the braces
    // the added one would win and standard error would work again.
    const Case cases[] = {
        {DecodeCommand({cq}) + " >/dev/full", 1, noSpace},
        {DecodeCommand({"--format", "pane", cq}) + " >/dev/full", 1, noSpace},
        {DecodeCommand({"--format", "log", cq}) + " >/dev/full", 1, noSpace},
        {DecodeCommand({"--engine", "adaptive", cq}) + " >/dev/full", 1, noSpace},
        {DecodeCommand({cq}) + " >&-", 1, closed},
        {DecodeCommand({"--engine", "adaptive", cq}) + " >&-", 1, closed},
        {DecodeCommand({"--help"}) + " >/dev/full", 1,
         "keylark-decode: cannot write the decoded text: No space left on device"},
        // Nothing can be said when standard error itself fails.
        {"{ " + DecodeCommand({"--stats", cq}) + " 2>/dev/full >/dev/null; }", 1, ""},
        {"{ " + DecodeCommand({"--stats", "--engine", "adaptive", cq}) + " 2>&- >/dev/null; }", 1,
         ""},
        {DecodeCommand({Path("folder")}), 2,
         "keylark-decode: " + Path("folder") + ": is a folder, not a sound file"},
        {DecodeCommand({Path("1hz.wav")}), 2,
         "keylark-decode: " + Path("1hz.wav") +
             ": a rate of 1 Hz cannot carry tones up to 1000 Hz; the rate must be above 2000 Hz"},
        {DecodeCommand({"--engine", "adaptive", Path("4khz.wav")}), 2,
         "keylark-decode: " + Path("4khz.wav") +
             ": a rate of 4000 Hz cannot carry tones up to 2500 Hz; the rate must be above 5000 "
             "Hz"},
        {DecodeCommand({"--raw", "--rate", "2000", "-"}) + " </dev/null", 2,
         "keylark-decode: -: a rate of 2000 Hz cannot carry tones up to 1000 Hz; the rate must be "
         "above 2000 Hz"},
        {DecodeCommand({Path("short.wav")}) + " >/dev/null", 0,
         "keylark-decode: " + Path("short.wav") + shortWarning},
        {DecodeCommand({Path("short.ogg")}) + " >/dev/null", 0, ""},
        {"cat " + Quote(Path("short.wav")) + " | " + DecodeCommand({"-"}) + " >/dev/null", 0,
         "keylark-decode: -" + shortWarning},
    };
    for (const Case& c : cases) {
        const Ran ran = Shell(c.command);
        EXPECT_EQ(ran.status, c.status) << c.command;
        // Standard error is compared whole, so a second line or a repeated message fails as well
        // as a wrong one.
        EXPECT_EQ(ran.err, c.line.empty() ? "" : c.line + "\n") << c.command;
    }
    // What the short file holds is still decoded.
    const Ran shortened = Decode({Path("short.wav")});
    const std::vector<std::string> words = Words(shortened.out);
    // Guards the step to the fourth word below, which would run past the end of a shorter list.
    ASSERT_GE(words.size(), 4u) << shortened.out;
    // Stops at four words because the cut may fall within a later character, whose copy is not
    // settled.
    EXPECT_EQ(std::vector<std::string>(words.begin(), words.begin() + 4),
              std::vector<std::string>({"VVV", "VVV", "CQ", "CQ"}));
}

TEST_F(ToolsTest, ABrokenPipeEndsQuietly) {
    ASSERT_EQ(Gen({"--wpm", "18", "-o", Path("cq.wav"), "VVV VVV CQ CQ CQ DE K1ABC"}).status, 0);
    // As the shell leaves it, and with the broken pipe ignored as some callers do.
    for (const std::string pipe : {"", "trap '' PIPE; "}) {
        // head leaves after three bytes and closes its end of the pipe. In the second round the
        // shell ignores the signal and the decoder inherits that, so a write fails with an error
        // instead of ending the program.
        const std::string pipeline = pipe + DecodeCommand({Path("cq.wav")}) + " | head -c 3";
        // PIPESTATUS belongs to bash, and popen may start another shell, so bash is called by
        // name. Element 0 is the decoder's status; the pipeline's own would be that of head.
        const Ran ran = Shell("bash -c " + Quote(pipeline + "; exit ${PIPESTATUS[0]}"));
        EXPECT_EQ(ran.out, "VVV") << pipe;
        EXPECT_EQ(ran.err, "") << pipe;
        // Any status but 0 will do, since the two rounds end differently: by the signal, which the
        // shell reports as 128 + 13 = 141, or by the program's own exit.
        EXPECT_NE(ran.status, 0) << pipe;
    }
}

// Whatever libsndfile reads, through whatever the shell gives: the same copy
// as the plain 16-bit WAV file.
TEST_F(ToolsTest, EveryReadableInputDecodes) {
    const std::string text = std::string(Calibration) + Message;
    SignalOptions options;
    options.WordsPerMinute = 18;
    const std::vector<std::int16_t> samples = KeyText(text, options);
    WriteSound(Path("cq.wav"), samples, 8000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const Ran own = Decode({Path("cq.wav")});
    ASSERT_EQ(own.status, 0) << own.err;
    // Single bad samples of a float file are silence, not the ruin of the rest.
    std::vector<float> floats;
    // Brings 16-bit samples to the range of a float file: -32768 becomes -1 and 16384 becomes 0.5.
    for (const std::int16_t s : samples) floats.push_back(static_cast<float>(s) / 32768.0f);
    // Infinity of either sign and a NaN, one sample each. Left to spread through a filter or a
    // running mean, one of them could spoil everything after it.
    floats[1000] = INFINITY;
    floats[2000] = -INFINITY;
    floats[3000] = NAN;
    WriteSound(Path("bad.wav"), floats, 8000, 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    WriteSound(Path("cq.ogg"), samples, 8000, 1, SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    WriteSound(Path("cq.flac"), samples, 8000, 1, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    // A named pipe has a path like a file but cannot be sought in, so a reader that steps back to
    // the header would fail on it.
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
    const std::string fifo = Quote(Path("fifo"));

    std::vector<std::string> commands{DecodeCommand({Path("bad.wav")})};
    for (const char* name : {"cq.ogg", "cq.flac", "cq.wav"}) {
        const std::string file = Quote(Path(name));
        // Three ways to the same bytes: a pipe, the file itself as standard input, and a named
        // pipe. Just the second of them can be sought in.
        commands.push_back("cat " + file + " | " + DecodeCommand({"-"}));
        commands.push_back(DecodeCommand({"-"}) + " <" + file);
        // cat runs in the background because opening a fifo for writing waits until a reader opens
        // it; in the foreground the decoder would not be started.
        commands.push_back("(cat " + file + " >" + fifo + " &); " + DecodeCommand({Path("fifo")}));
    }
    // Raw samples at a sound card's rate, in stereo.
    commands.push_back("sox -q " + Quote(Path("cq.wav")) + " -r 48000 -c 2 -t raw - | " +
                       DecodeCommand({"--raw", "--rate", "48000", "--channels", "2", "-"}));
    for (const std::string& command : commands) {
        const Ran ran = Shell(command);
        EXPECT_EQ(ran.status, 0) << command << ": " << ran.err;
        // No warnings either: an input that cannot be sought in must not be taken for one that
        // ends early.
        EXPECT_EQ(ran.err, "") << command;
        EXPECT_EQ(AfterCalibration(ran.out), AfterCalibration(own.out)) << command;
    }
}

TEST_F(ToolsTest, EachToolTellsItsVersionAndShortHelp) {
    for (const char* program : {KEYLARK_DECODE, KEYLARK_GEN, KEYLARK_SKIM}) {
        // The name is what follows the last slash: /build/keylark-gen gives keylark-gen. Without a
        // slash rfind returns npos, and adding 1 wraps to 0, so the whole string is kept.
        const std::string name = std::string(program).substr(std::string(program).rfind('/') + 1);
        const Ran version = Run(program, {"--version"});
        EXPECT_EQ(version.status, 0);
        EXPECT_EQ(version.out, name + " " + KEYLARK_VERSION + "\n");
        const Ran help = Run(program, {"-h"});
        EXPECT_EQ(help.status, 0);
        // The short and the long option must give the same text, so the check for the exit status
        // section holds for both.
        EXPECT_EQ(help.out, Run(program, {"--help"}).out);
        EXPECT_NE(help.out.find("Exit status: 0"), std::string::npos) << help.out;
    }
}

// On a terminal, a decode of more than a minute shows how far it is and
// clears the line at the end; --quiet, a short input or a file instead of a
// terminal show nothing.
TEST_F(ToolsTest, ProgressShowsOnATerminalForLongInputs) {
    SignalOptions options;
    // 70 s of silence bring the input over a minute; with the lead and the three letters the
    // length shows as 1:12 below.
    options.TrailSeconds = 70;
    WriteSound(Path("long.wav"), KeyText("VVV", options), 8000, 1,
               SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // The same signal with 20 s less ends below a minute, so no progress is due.
    options.TrailSeconds = 50;
    WriteSound(Path("short.wav"), KeyText("VVV", options), 8000, 1,
               SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // script gives the decoder a terminal and copies what it shows.
    auto onTerminal = [&](const std::vector<std::string>& args) {
        // The decoder's standard output is thrown away inside the quoted command, so what the
        // terminal shows is its standard error. script makes its own terminal for the program,
        // which the redirection added by Shell does not reach; its record of the session goes to
        // /dev/null.
        return Shell("script -qec " + Quote(DecodeCommand(args) + " >/dev/null") + " /dev/null")
            .out;
    };
    const std::string shown = onTerminal({Path("long.wav")});
    EXPECT_NE(shown.find("of 1:12 ("), std::string::npos) << shown;
    EXPECT_NE(shown.find("times real time"), std::string::npos) << shown;
    // The last thing shown is a blank line.
    const std::size_t lastReturn = shown.find_last_of('\r', shown.size() - 2);
    ASSERT_NE(lastReturn, std::string::npos);
    // The search for the return starts one character before the last to step over a closing one:
    // in "text\r     \r" it finds the return in front of the blanks. From there to the end nothing
    // visible may follow.
    EXPECT_EQ(shown.find_first_not_of(" \r\n", lastReturn), std::string::npos) << shown;

    EXPECT_EQ(onTerminal({"--quiet", Path("long.wav")}), "");
    EXPECT_EQ(onTerminal({Path("short.wav")}), "");
    // Here standard error is a file, and the long input still leaves nothing in it.
    EXPECT_EQ(Decode({Path("long.wav")}).err, "");
}

// Every option of the generator has its bounds, the text must key something,
// and the signal must fit a WAV file; a file that cannot be written is
// status 1, and one cut short by a full disk is not left behind.
TEST_F(ToolsTest, TheGeneratorRefusesWhatMakesNoSense) {
    // At 1 WPM a dot lasts 1.2 s, and an E with the gap after it takes 8 dots, 9.6 s; a thousand
    // make 9600 s, about 2.7 hours, told as 3. At 384000 Hz a second takes 768000 bytes, so the 4
    // GiB that a WAV can count are full after about 5592 s, the 1.6 hours of the message.
    std::string many;
    for (int i = 0; i < 1000; ++i) many += "E ";
    const std::string out = Path("out.wav");
    struct Case {
        std::string command;
        int status;
        std::string said;  // in the one line on standard error
    };
    // Builds the command without running it, as DecodeCommand does for the decoder, so that cases
    // can redirect standard output.
    auto gen = [](const std::vector<std::string>& args) {
        std::string command = Quote(KEYLARK_GEN);
        for (const std::string& a : args) command.append(" ").append(Quote(a));
        return command;
    };
    // Status 2 is for what the arguments ask, found before anything is written; status 1 is for
    // output that could not be created or written.
    const Case cases[] = {
        {gen({"--wpm", "1e-10", "-o", out, "E"}), 2, "--wpm: '1e-10' is not from 1 to 100"},
        {gen({"--wpm", "1e-300", "-o", out, "E"}), 2, "--wpm"},
        {gen({"--wpm", "0.001", "-o", out, "E"}), 2, "--wpm"},
        {gen({"--wpm", "101", "-o", out, "E"}), 2, "--wpm"},
        {gen({"--snr", "-1e308", "-o", out, "E"}), 2, "--snr"},
        {gen({"--amplitude", "2", "-o", out, "E"}), 2, "--amplitude"},
        {gen({"--tone", "0", "-o", out, "E"}), 2, "--tone"},
        {gen({"--rate", "999", "-o", out, "E"}), 2, "--rate"},
        {gen({"--edges", "51", "-o", out, "E"}), 2, "--edges"},
        {gen({"--noise-only", "3601", "-o", out}), 2, "--noise-only"},
        {gen({"-o", out, " \t "}), 2, "TEXT: only blanks, nothing to key"},
        {gen({"-o", out}), 2, "TEXT: no text to key"},
        {gen({"--wpm", "1", "--rate", "384000", "-o", out, many}), 2,
         "TEXT: the signal would last 3 hours; a WAV file at 384000 Hz holds 1.6"},
        {gen({"-o", Path("no/such/dir.wav"), "E"}), 1,
         Path("no/such/dir.wav") + ": cannot create: No such file or directory"},
        {gen({"-o", "/dev/full", "E"}), 1, "cannot write /dev/full: No space left on device"},
        {gen({"-o", "-", "E"}) + " >/dev/full", 1,
         "cannot write the WAV to standard output: No space left on device"},
        {gen({"-o", "-", "E"}) + " >&-", 1,
         "cannot write the WAV to standard output: Bad file descriptor"},
        {gen({"--help"}) + " >/dev/full", 1, "cannot write the WAV to standard output"},
    };
    for (const Case& c : cases) {
        const Ran ran = Shell(c.command);
        EXPECT_EQ(ran.status, c.status) << c.command;
        EXPECT_EQ(ran.err.rfind("keylark-gen: ", 0), 0u) << ran.err;
        EXPECT_NE(ran.err.find(c.said), std::string::npos) << c.command << ": " << ran.err;
        EXPECT_EQ(std::count(ran.err.begin(), ran.err.end(), '\n'), 1) << ran.err;
        // Checked after each case, including those that write elsewhere. The cases share one path
        // and nothing removes it, so a file left by one would also fail the cases after it.
        EXPECT_NE(access(out.c_str(), F_OK), 0) << "no file is written: " << c.command;
    }
}

TEST_F(ToolsTest, TheGeneratorWritesTheWavToStandardOutput) {
    // The same options and text for both runs; with the seed left at its default the noise is the
    // same too, which the comparison of bytes needs.
    const std::vector<std::string> args{"--wpm", "18", "--snr", "20", "VVV VVV CQ CQ DE K1ABC K"};
    std::vector<std::string> toFile{"-o", Path("cq.wav")};
    toFile.insert(toFile.end(), args.begin(), args.end());
    ASSERT_EQ(Gen(toFile).status, 0);
    std::vector<std::string> toOutput{"-o", "-"};
    toOutput.insert(toOutput.end(), args.begin(), args.end());
    const Ran piped = Gen(toOutput);
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, ReadFile(Path("cq.wav")));
    // The header is whole from the start, so a pipe gets a file any reader takes.
    std::string command = Quote(KEYLARK_GEN);
    // Quotes the arguments again for a pipeline, since Gen runs the program by itself and cannot
    // feed the decoder.
    for (const std::string& a : toOutput) command.append(" ").append(Quote(a));
    const Ran decoded = Shell(command + " | " + DecodeCommand({"-"}));
    // This is the decoder's standard error, the last in the pipeline. It would hold the warning
    // about an early end if the header promised a length that the pipe did not deliver.
    EXPECT_EQ(decoded.err, "");
    EXPECT_EQ(decoded.out, Decode({Path("cq.wav")}).out);
    // Looks for the words after VVV VVV, whose copy may still be unsettled, and makes sure that
    // the two equal outputs above are not both empty.
    EXPECT_NE(decoded.out.find("CQ CQ DE K1ABC K"), std::string::npos) << decoded.out;
}

}  // namespace
}  // namespace keylark
