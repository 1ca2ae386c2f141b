// The two programs run as a user runs them: generate, decode, compare.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/decoder.h"
#include "tools/decoded_text_writer.h"
#include "tools/morse_signal.h"
#include "tools/stream_decoder.h"

namespace keylark {
namespace {

// The decoder times its first ten marks against a guess; the words after this
// calibration run are compared exactly.
constexpr const char* Calibration = "VVV VVV ";
constexpr const char* Message = "CQ CQ DE K1ABC K1ABC PSE K 5NN TU 73 ?";

struct Ran {
    int status;
    std::string out;
    std::string err;
};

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

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

class ToolsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "keylark_tools_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern + "/";
    }
    void TearDown() override { std::system(("rm -rf " + Quote(dir_)).c_str()); }

    std::string Path(const std::string& name) const { return dir_ + name; }

    // A shell command line; the program's paths come from the build.
    Ran Shell(const std::string& command) const {
        const std::string err = Path("stderr.txt");
        FILE* pipe = popen((command + " 2>" + Quote(err)).c_str(), "r");
        Ran ran{};
        char chunk[4096];
        for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) {
            ran.out.append(chunk, n);
        }
        const int wait = pclose(pipe);
        ran.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
        ran.err = ReadFile(err);
        return ran;
    }

    Ran Run(const char* program, const std::vector<std::string>& args) const {
        std::string command = Quote(program);
        for (const std::string& a : args) command.append(" ").append(Quote(a));
        return Shell(command);
    }
    Ran Decode(const std::vector<std::string>& args) const { return Run(KEYLARK_DECODE, args); }
    Ran Gen(const std::vector<std::string>& args) const { return Run(KEYLARK_GEN, args); }

    std::string dir_;
};

std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

std::vector<std::string> AfterCalibration(const std::string& text) {
    std::vector<std::string> words = Words(text);
    words.erase(words.begin(), words.begin() + std::min<std::size_t>(2, words.size()));
    return words;
}

void WriteSound(const std::string& path, const std::vector<std::int16_t>& interleaved, int rate,
                int channels, int format) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    sf_write_short(file, interleaved.data(), static_cast<sf_count_t>(interleaved.size()));
    sf_close(file);
}

std::vector<std::int16_t> ReadMonoSound(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return {};
    std::vector<std::int16_t> samples(static_cast<std::size_t>(info.frames));
    samples.resize(static_cast<std::size_t>(sf_read_short(file, samples.data(), info.frames)));
    sf_close(file);
    return samples;
}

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
        gen.insert(gen.end(), {"-o", Path("cq.wav"), text});
        ASSERT_EQ(Gen(gen).status, 0);
        std::vector<std::string> decode = c.decode;
        decode.push_back(Path("cq.wav"));
        const Ran ran = Decode(decode);
        EXPECT_EQ(ran.status, 0) << ran.err;
        EXPECT_EQ(AfterCalibration(ran.out), AfterCalibration(text)) << ran.out;
        ASSERT_FALSE(ran.out.empty());
        EXPECT_EQ(ran.out.back(), '\n');
    }
}

// Each receiver option lands in the generator where it belongs: the file
// holds exactly what the generator makes of the same figures.
TEST_F(ToolsTest, ReceiverOptionsGiveTheGeneratorsReceiver) {
    SignalOptions options;
    options.SnrDb = 10;
    options.Seed = 7;
    options.EdgeMs = 0;
    options.Receiver.IfFilter = IfFilterOptions{650, 250, 6};
    options.Receiver.Agc = AgcOptions{1, 50, 300, 60};
    options.Receiver.Crashes = CrashOptions{30, 10};
    options.Receiver.Sweep = SweepOptions{0.5, 1, 400, 1000, -3, 2};
    options.Receiver.Bursts = BurstOptions{0.3, 0.7, 5};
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
    options.TrailSeconds = 0;
    std::vector<std::string> quiet{"--noise-only", "3", "--snr", "10", "--seed", "7"};
    quiet.insert(quiet.end(), receiver.begin(), receiver.end());
    quiet.insert(quiet.end(), {"-o", Path("quiet.wav")});
    ASSERT_EQ(Gen(quiet).status, 0);
    const std::vector<std::int16_t> noise = ReadMonoSound(Path("quiet.wav"));
    EXPECT_EQ(noise.size(), 24000u);
    EXPECT_EQ(noise, KeyText("", options));
}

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
        SignalOptions options;
        options.WordsPerMinute = 18;
        options.SampleRate = c.rate;
        const std::vector<std::int16_t> mono = KeyText(text, options);
        std::vector<std::int16_t> interleaved;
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
    PaneRecorder(const Decoder& d, std::FILE* sink) : DecodedTextWriter(d, TextFormat::Log, sink) {}
    void AppendToLogView(std::u16string_view text) override {
        pane += ToLogBytes(text);
        DecodedTextWriter::AppendToLogView(text);
    }
    std::string pane;
};

TEST_F(ToolsTest, FormatsGiveThePaneStreamAndTheLogOfTheDecoder) {
    SignalOptions options;
    options.WordsPerMinute = 20;
    options.SnrDb = 25;
    const std::string text = std::string(Calibration) + Message;
    ASSERT_EQ(Gen({"--wpm", "20", "--snr", "25", "-o", Path("cq.wav"), text}).status, 0);

    auto decoder = std::make_unique<Decoder>();
    const std::string logPath = Path("reference.log");
    std::FILE* log = std::fopen(logPath.c_str(), "wb");
    PaneRecorder recorder(*decoder, log);
    StreamDecoder stream(*decoder, recorder);
    stream.Feed(KeyText(text, options));
    stream.Finish();
    recorder.Finish();
    std::fclose(log);
    ASSERT_NE(recorder.pane.find("K1ABC\r\n"), std::string::npos) << recorder.pane;

    const Ran pane = Decode({"--format", "pane", Path("cq.wav")});
    EXPECT_EQ(pane.out, recorder.pane);
    const Ran logged = Decode({"--format=log", Path("cq.wav")});
    EXPECT_EQ(logged.out, ReadFile(logPath));
    // The words are the log's, without the empty ones.
    EXPECT_EQ(Words(Decode({Path("cq.wav")}).out), Words(logged.out));
}

TEST_F(ToolsTest, BadFilesAreReportedAndTheOthersStillDecoded) {
    ASSERT_EQ(Gen({"--wpm", "18", "-o", Path("good.wav"), "VVV VVV TEST"}).status, 0);
    const std::string good = ReadFile(Path("good.wav"));
    WriteFile(Path("truncated.wav"), good.substr(0, 20));
    WriteFile(Path("notes.txt"), "These are not the samples you are looking for.\n");
    WriteFile(Path("empty.wav"), "");
    const Ran alone = Decode({Path("good.wav")});
    ASSERT_EQ(alone.status, 0);

    const std::vector<std::string> bad{"missing.wav", "truncated.wav", "notes.txt", "empty.wav"};
    std::vector<std::string> args{Path("good.wav")};
    for (const std::string& b : bad) args.push_back(Path(b));
    args.push_back(Path("good.wav"));
    const Ran ran = Decode(args);
    EXPECT_EQ(ran.status, 2);
    EXPECT_EQ(ran.out, alone.out + alone.out);
    std::istringstream lines(ran.err);
    for (const std::string& b : bad) {
        std::string line;
        ASSERT_TRUE(std::getline(lines, line)) << ran.err;
        EXPECT_EQ(line.rfind("keylark-decode: " + Path(b) + ": ", 0), 0u) << line;
        EXPECT_GT(line.size(), ("keylark-decode: " + Path(b) + ": ").size()) << "no reason";
    }
    EXPECT_FALSE(lines.ignore().good()) << "one line per bad file: " << ran.err;
}

// What the programs' decoder cannot copy (a fast sender on an odd tone in
// noise) the adaptive engine copies from its first character, and the same
// from a pipe.
TEST_F(ToolsTest, TheAdaptiveEngineFindsToneAndSpeedByItself) {
    ASSERT_EQ(Gen({"--wpm", "35", "--tone", "1234", "--snr", "6", "-o", Path("fast.wav"),
                   "CQ CQ DE K1ABC K1ABC PSE K"})
                  .status,
              0);
    const Ran adaptive = Decode({"--engine", "adaptive", Path("fast.wav")});
    EXPECT_EQ(adaptive.status, 0) << adaptive.err;
    EXPECT_EQ(adaptive.out, "CQ CQ DE K1ABC K1ABC PSE K \n");
    EXPECT_NE(Decode({Path("fast.wav")}).out, adaptive.out);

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
        raw += static_cast<char>(s & 0xFF);
        raw += static_cast<char>((s >> 8) & 0xFF);
    }
    WriteFile(Path("cq.raw"), raw);

    const Ran file = Decode({"--format", "pane", Path("cq.wav")});
    const Ran piped = Shell("cat " + Quote(Path("cq.raw")) + " | " + Quote(KEYLARK_DECODE) +
                            " --raw --format pane -");
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, file.out);
}

TEST_F(ToolsTest, SoundWithoutSamplesDecodesToNothing) {
    WriteSound(Path("none.wav"), {}, 8000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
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
    const std::size_t blocks = (samples.size() + 40959) / 40960;
    for (std::size_t block = 1; block <= blocks; ++block) {
        ASSERT_TRUE(std::getline(lines, line)) << ran.err;
        const std::string prefix = Path("v.wav") + ": block " + std::to_string(block) + ": S/N=";
        EXPECT_EQ(line.rfind(prefix, 0), 0u) << line;
        EXPECT_NE(line.find(" T=5 WPM="), std::string::npos) << line;
    }
    EXPECT_FALSE(std::getline(lines, line)) << line;
}

TEST_F(ToolsTest, CommandLineMistakesNameTheOptionAndStop) {
    ASSERT_EQ(Gen({"-o", Path("ok.wav"), "E"}).status, 0);
    struct Case {
        const char* program;
        std::vector<std::string> args;
        const char* named;  // in the one line of the error
    };
    const std::string ok = Path("ok.wav");
    const std::string out = Path("out.wav");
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
        {KEYLARK_GEN, {"--wpm", "0", "-o", out, "E"}, "--wpm"},
        {KEYLARK_GEN, {"--rate", "8000.5", "-o", out, "E"}, "--rate"},
        {KEYLARK_GEN, {"--tone", "4000", "-o", out, "E"}, "--tone"},
        {KEYLARK_GEN, {"E"}, "-o"},
        {KEYLARK_GEN, {"-o", out, "CQ (DX)"}, "')'"},
        {KEYLARK_GEN, {"-o", Path("no/such/dir.wav"), "E"}, "no/such/dir.wav"},
        {KEYLARK_GEN, {"--snr", "1e9", "-o", out, "E"}, "--snr"},
        {KEYLARK_GEN, {"--edges", "-1", "-o", out, "E"}, "--edges"},
        {KEYLARK_GEN, {"--noise-only", "5", "-o", out, "E"}, "--noise-only"},  // and a text
        {KEYLARK_GEN, {"--noise-only", "1e300", "-o", out}, "--noise-only"},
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
        EXPECT_EQ(ran.out, "") << c.named;
        EXPECT_NE(ran.err.find(c.named), std::string::npos) << ran.err;
        EXPECT_EQ(std::count(ran.err.begin(), ran.err.end(), '\n'), 1) << ran.err;
    }
    for (const char* program : {KEYLARK_DECODE, KEYLARK_GEN}) {
        const Ran help = Run(program, {"--help"});
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.out.rfind("usage: ", 0), 0u) << help.out;
    }
}

}  // namespace
}  // namespace keylark
