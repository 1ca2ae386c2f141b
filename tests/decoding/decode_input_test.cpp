// A file through the path keylark-decode takes: read, mixed to mono,
// converted to the engine's rate and decoded.
#include "decoding/decode_input.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "output/checked_output.h"
#include "signal/morse_signal.h"
#include "sound/wav_writer.h"

namespace keylark {
namespace {

class DecodeInputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "keylark_decode_input_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    // A 16-bit mono WAV file of the samples at the rate.
    std::string WriteWav(const std::string& name, std::int32_t rate,
                         const std::vector<std::int16_t>& samples) {
        const std::string path = Path(name);
        std::FILE* file = std::fopen(path.c_str(), "wb");
        EXPECT_NE(file, nullptr) << path;
        CheckedOutput out(file, "the sound");
        WavWriter(out, rate, samples.size()).Write(samples);
        out.Flush();
        EXPECT_FALSE(out.Failed()) << out.Failure();
        std::fclose(file);
        return path;
    }

    // What keylark-decode writes for the file with these options.
    std::string Decoded(const std::string& path, const DecodeOptions& options) {
        const std::string textPath = path + ".txt";
        std::FILE* text = std::fopen(textPath.c_str(), "wb");
        std::FILE* stats = std::fopen("/dev/null", "wb");
        EXPECT_NE(text, nullptr);
        EXPECT_NE(stats, nullptr);
        {
            CheckedOutput out(text, "the decoded text");
            CheckedOutput statsOut(stats, "the figures");
            DecodeInput(path, options, out, statsOut);
        }
        std::fclose(text);
        std::fclose(stats);
        std::ifstream in(textPath, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::filesystem::path dir_;
};

// The adaptive engine hears every rate a sound card records at as the 8 kHz
// it analyses: the same 30 WPM call, 6 dB over the noise in 500 Hz, written
// at each rate, is copied right from its first word. Its peak is low enough
// that no sample clips at 48 kHz, where the white noise is widest.
TEST_F(DecodeInputTest, TheAdaptiveEngineCopiesTheSameAtEveryRate) {
    constexpr const char* Call = "CQ CQ DE W2XYZ W2XYZ K";
    DecodeOptions options;
    options.Engine = DecodeEngine::Adaptive;
    for (const std::int32_t rate : {8000, 11025, 16000, 22050, 44100, 48000}) {
        SignalOptions signal;
        signal.WordsPerMinute = 30;
        signal.SnrDb = 6.0;
        signal.Amplitude = 0.03;
        signal.SampleRate = rate;
        const std::string path =
            WriteWav(std::to_string(rate) + ".wav", rate, KeyText(Call, signal));
        EXPECT_EQ(Decoded(path, options), std::string(Call) + " \n") << rate << " Hz";
    }
}

}  // namespace
}  // namespace keylark
