// The decoders' input: buffers that no rate, channel count or length can
// grow, and the samples through them as a file holds them.
#include "sound/sound_source.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace keylark {
namespace {

class SoundSourceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "keylark_source_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern + "/";
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    // A 16-bit WAV file of frames frames, every sample value.
    std::string Write(int rate, int channels, std::size_t frames, std::int16_t value) {
        const std::string path =
            dir_ + std::to_string(rate) + "x" + std::to_string(channels) + ".wav";
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = channels;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
        const std::vector<std::int16_t> samples(frames * static_cast<std::size_t>(channels), value);
        sf_write_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
        sf_close(file);
        return path;
    }

    std::string dir_;
};

// Buffers once sized by the ratio of the rates took 263 MB for a file at 1 Hz.
TEST_F(SoundSourceTest, BuffersStaySmallForAnyRateAndChannelCount) {
    constexpr std::size_t Bound = 256 * 1024;
    struct Case {
        int rate;
        int channels;
        double highestToneHz;  // of a decoder that can take the rate
    };
    const Case cases[] = {
        {1, 1, 0.25},         // 8000 output samples for every input sample
        {2001, 1, 1000},      // the lowest rate the classic engine takes
        {8000, 1, 1000},      // the decoders' own rate
        {384000, 2, 1000},    // a fast sound card in stereo
        {48000, 1024, 1000},  // as many channels as libsndfile reads
    };
    for (const Case& c : cases) {
        const std::string path = Write(c.rate, c.channels, 5, 1000);
        SoundSource source(path, std::nullopt, DecoderInput{8000, c.highestToneHz});
        EXPECT_LE(source.BufferBytes(), Bound) << c.rate << " Hz, " << c.channels << " channels";
        std::vector<std::int16_t> out(4096);
        std::size_t total = 0;
        while (const std::size_t n = source.Read(out)) total += n;
        EXPECT_LE(source.BufferBytes(), Bound) << c.rate << " Hz after reading";
        // 5 frames at the file's rate, at 8000 Hz (the converter's edges aside).
        EXPECT_NEAR(static_cast<double>(total), 5.0 * 8000 / c.rate,
                    2.0 + 5.0 * 8000 / c.rate * 0.01)
            << c.rate << " Hz";
    }
}

TEST_F(SoundSourceTest, SamplesAtTheDecodersRateComeThroughUnchanged) {
    for (const std::int16_t value :
         {std::int16_t{-32768}, std::int16_t{-1}, std::int16_t{12345}, std::int16_t{32767}}) {
        SoundSource source(Write(8000, 1, 20000, value), std::nullopt, DecoderInput{});
        std::vector<std::int16_t> out(30000);
        ASSERT_EQ(source.Read(out), 20000u);
        for (std::size_t i = 0; i < 20000; ++i) ASSERT_EQ(out[i], value) << i;
        EXPECT_EQ(source.Read(out), 0u);
        EXPECT_FALSE(source.EndedEarly());
        EXPECT_DOUBLE_EQ(*source.LengthSeconds(), 2.5);
    }
}

// Floating-point samples, as a float file or the rate converter gives them:
// each to the nearest step, halves away from zero, beyond full scale held at
// it, and a NaN as silence (as a whole number it would be undefined).
TEST_F(SoundSourceTest, FloatSamplesRoundToTheNearestStep) {
    struct Case {
        double steps;
        std::int16_t sample;
    };
    const Case cases[] = {
        {0.0, 0},      {0.25, 0},     {0.5, 1},        {1.5, 2},         {-0.5, -1},       {-2.5, -3},
        {100.25, 100}, {100.75, 101}, {-100.75, -101}, {32766.5, 32767}, {32767.75, 32767}, {-32767.5, -32768},
        {40000.0, 32767}, {-40000.0, -32768}, {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    const std::string path = dir_ + "float.wav";
    SF_INFO info{};
    info.samplerate = 8000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    std::vector<float> samples;
    for (const Case& c : cases) samples.push_back(static_cast<float>(c.steps / 32768.0));
    sf_write_float(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(file);
    SoundSource source(path, std::nullopt, DecoderInput{});
    std::vector<std::int16_t> out(samples.size());
    ASSERT_EQ(source.Read(out), samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) EXPECT_EQ(out[i], cases[i].sample) << cases[i].steps;
}

}  // namespace
}  // namespace keylark
