#include "sound_source.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>

namespace keylark {

namespace {

// Samples read and converted per call: small enough that memory stays flat,
// large enough that the calls cost nothing. A read takes whole frames of
// every channel within ReadSamples.
constexpr std::size_t ReadSamples = 16384;
constexpr std::size_t MonoSamples = 8192;
constexpr std::size_t OutputSamples = 8192;

// To the nearest step, halves away from zero; a float file's NaN is silence.
// The value holds no more than a float's 24 bits, so adding the half is
// exact and the conversion's truncation rounds: a library call a sample
// cost more than the decoding's own filters.
std::int16_t ToSample(float normalised) {
    if (std::isnan(normalised)) return 0;
    const double steps = std::clamp(normalised * 32768.0, -32768.0, 32767.0);
    return static_cast<std::int16_t>(steps + std::copysign(0.5, steps));
}

SoundError RateError(const char* reason) {
    std::string message = "cannot convert the rate: ";
    message.append(reason);
    return SoundError(message);
}

std::string Hz(double hz) {
    const auto whole = static_cast<long long>(hz);
    return std::to_string(whole) + " Hz";
}

}  // namespace

void SoundSource::DeleteResampler::operator()(soxr* resampler) const {
    soxr_delete(resampler);
}

SoundSource::SoundSource(const std::string& path, const std::optional<RawLayout>& raw,
                         const DecoderInput& decoder)
    : file_(path, raw) {
    const std::int32_t rate = file_.SampleRate();
    if (!(rate > 2.0 * decoder.HighestToneHz)) {
        throw SoundError("a rate of " + std::to_string(rate) + " Hz cannot carry tones up to " +
                         Hz(decoder.HighestToneHz) + "; the rate must be above " +
                         Hz(2.0 * decoder.HighestToneHz));
    }
    const auto channels = static_cast<std::size_t>(file_.Channels());
    const std::size_t framesPerRead =
        std::clamp<std::size_t>(ReadSamples / channels, 1, MonoSamples);
    frames_.resize(framesPerRead * channels);
    mono_.resize(framesPerRead);
    pending_.resize(OutputSamples);
    if (rate != decoder.SampleRate) {
        soxr_error_t error = nullptr;
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        resampler_.reset(
            soxr_create(rate, decoder.SampleRate, 1, &error, nullptr, &quality, nullptr));
        if (error != nullptr) throw RateError(error);
        resampled_.resize(OutputSamples);
    }
}

SoundSource::~SoundSource() = default;

std::size_t SoundSource::Read(std::span<std::int16_t> out) {
    std::size_t filled = 0;
    while (filled < out.size()) {
        if (pendingRead_ == pendingSize_ && !Refill()) break;
        const std::size_t n = std::min(out.size() - filled, pendingSize_ - pendingRead_);
        std::copy_n(pending_.begin() + static_cast<std::ptrdiff_t>(pendingRead_), n,
                    out.begin() + static_cast<std::ptrdiff_t>(filled));
        pendingRead_ += n;
        filled += n;
    }
    return filled;
}

std::optional<double> SoundSource::LengthSeconds() const {
    const std::optional<std::int64_t> frames = file_.PromisedFrames();
    if (!frames) return {};
    return static_cast<double>(*frames) / file_.SampleRate();
}

double SoundSource::SecondsRead() const {
    return static_cast<double>(framesRead_) / file_.SampleRate();
}

std::optional<EarlyEnd> SoundSource::EndedEarly() const {
    const std::optional<std::int64_t> promised = file_.PromisedFrames();
    if (!ended_ || !promised || framesRead_ >= *promised) return {};
    return EarlyEnd{framesRead_, *promised};
}

std::size_t SoundSource::BufferBytes() const {
    return (frames_.capacity() + mono_.capacity() + resampled_.capacity()) * sizeof(float) +
           pending_.capacity() * sizeof(std::int16_t);
}

// Reads and mixes the next frames into mono_; false at the end of the input.
bool SoundSource::ReadMono() {
    const int channels = file_.Channels();
    const std::size_t frames = file_.ReadFrames(frames_.data(), mono_.size());
    framesRead_ += static_cast<std::int64_t>(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        double sum = 0.0;
        for (int c = 0; c < channels; ++c) {
            // One infinite or undefined sample is silence, and spoils nothing else.
            const float s =
                frames_[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)];
            sum += std::isfinite(s) ? s : 0.0f;
        }
        mono_[i] = static_cast<float>(std::clamp(sum / channels, -1.0, 1.0));
    }
    monoSize_ = frames;
    monoUsed_ = 0;
    return frames > 0;
}

// Converts the next piece into pending_; false at the end of the sound.
bool SoundSource::Refill() {
    pendingSize_ = 0;
    pendingRead_ = 0;
    while (pendingSize_ == 0) {
        if (monoUsed_ == monoSize_ && !ended_) ended_ = !ReadMono();
        if (!resampler_) {
            if (ended_) return false;
            pendingSize_ = monoSize_;
            for (std::size_t i = 0; i < monoSize_; ++i) pending_[i] = ToSample(mono_[i]);
            monoUsed_ = monoSize_;
            continue;
        }
        // No input left: the resampler gives out what it still holds.
        std::size_t used = 0;
        std::size_t made = 0;
        const soxr_error_t error =
            soxr_process(resampler_.get(), ended_ ? nullptr : mono_.data() + monoUsed_,
                         monoSize_ - monoUsed_, &used, resampled_.data(), resampled_.size(), &made);
        if (error != nullptr) throw RateError(error);
        monoUsed_ += used;
        for (std::size_t i = 0; i < made; ++i) pending_[i] = ToSample(resampled_[i]);
        pendingSize_ = made;
        if (ended_ && made == 0) return false;
    }
    return true;
}

}  // namespace keylark
