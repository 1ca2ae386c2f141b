#include "band_source.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>

#include "skim/channelizer.h"

namespace keylark {

namespace {

constexpr std::size_t ChunkFrames = 8192;
constexpr int RateStep = 2000;  // real audio is converted up to a multiple
constexpr float FullScale = 32768.0f;

std::optional<RawLayout> Layout(const BandInput& input) {
    if (!input.Raw) return std::nullopt;
    return RawLayout{input.RawRate, input.RawChannels};
}

}  // namespace

void BandSource::DeleteResampler::operator()(soxr* resampler) const {
    soxr_delete(resampler);
}

// file_ is declared before channels_ and rate_, so it is open when they are initialised from it.
BandSource::BandSource(const std::string& path, const BandInput& input)
    : file_(path, Layout(input)), iq_(input.Iq), channels_(file_.Channels()), rate_(file_.SampleRate()) {
    if (iq_ && channels_ != 2) throw SoundError("I/Q input needs two channels, I and Q");
    if (!skim::Channelizer::Accepts(rate_)) {
        if (iq_) throw SoundError("I/Q input needs a sample rate of 48, 96 or 192 kHz, or another multiple of 2000 Hz the channels can use");
        // The first multiple above the rate: 44100 / 2000 is 22, so 46000 is tried first, then
        // 48000.
        int wanted = (rate_ / RateStep + 1) * RateStep;
        while (!skim::Channelizer::Accepts(wanted)) wanted += RateStep;
        soxr_error_t error = nullptr;
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        resampler_.reset(soxr_create(rate_, wanted, 1, &error, nullptr, &quality, nullptr));
        if (error != nullptr) throw SoundError(std::string("cannot convert the rate: ") + error);
        // Must come before rate_ is overwritten. From 44100 to 48000 Hz this is 8917 + 64 = 8981
        // samples.
        converted_.resize(static_cast<std::size_t>(std::ceil(ChunkFrames * static_cast<double>(wanted) / rate_)) + 64);
        rate_ = wanted;
    }
    frames_.resize(ChunkFrames * static_cast<std::size_t>(channels_));
    mono_.resize(ChunkFrames);
}

BandSource::~BandSource() = default;

std::size_t BandSource::Read(std::span<std::complex<float>> out) {
    const std::size_t most = std::min(out.size(), resampler_ ? ChunkFrames / 2 : ChunkFrames);
    std::size_t filled = 0;
    // The resampler can take input and give nothing yet; returning 0 then would look like the end,
    // so reading goes on.
    while (filled == 0 && !(ended_ && !resampler_)) {
        const std::size_t frames = ended_ ? 0 : file_.ReadFrames(frames_.data(), most);
        ended_ = ended_ || frames == 0;
        if (iq_) {
            for (std::size_t i = 0; i < frames; ++i) {
                out[i] = {frames_[2 * i] * FullScale, frames_[2 * i + 1] * FullScale};
            }
            return frames;
        }
        for (std::size_t i = 0; i < frames; ++i) {
            float sum = 0.0f;
            // The mean keeps full-scale channels within full scale: 0.5 and 0.25 give 0.375, or
            // 12288.
            for (int c = 0; c < channels_; ++c) sum += frames_[i * static_cast<std::size_t>(channels_) + static_cast<std::size_t>(c)];
            mono_[i] = sum / static_cast<float>(channels_) * FullScale;
        }
        if (!resampler_) {
            for (std::size_t i = 0; i < frames; ++i) out[i] = {mono_[i], 0.0f};
            return frames;
        }
        // Half a chunk in gives at most out.size() out; none in drains the converter.
        std::size_t used = 0, made = 0;
        // A null input tells soxr that no more is coming, so it releases the samples it still
        // holds.
        const soxr_error_t error = soxr_process(resampler_.get(), frames > 0 ? mono_.data() : nullptr, frames,
                                                &used, converted_.data(), std::min(converted_.size(), out.size()), &made);
        if (error != nullptr) throw SoundError(std::string("cannot convert the rate: ") + error);
        for (std::size_t i = 0; i < made; ++i) out[i] = {converted_[i], 0.0f};
        filled = made;
        if (ended_ && made == 0) break;
    }
    return filled;
}

}  // namespace keylark
