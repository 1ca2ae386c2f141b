/*
 * Opens a sound through libsndfile and hands it out as 16-bit mono at the requested rate. Input
 * already in that shape is read straight into the caller's buffer. Other input is read in chunks
 * as floats, mixed to mono, resampled if the rates differ, and queued in pending_, from which Read
 * copies. The end of the file is not yet the end of the sound on the resampling path, because the
 * resampler must first be drained.
 */
#include "sound_source.h"

#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>

namespace keylark {

namespace {

// Frames read per call: small enough that memory stays flat, large enough
// that the calls cost nothing.
constexpr std::size_t ChunkFrames = 8192;

std::int16_t ToSample(double normalised) {
    // Scaling by 32768 puts +1.0 one step above the largest sample, so it is clamped to 32767,
    // while -1.0 maps exactly to -32768.
    return static_cast<std::int16_t>(
        std::lround(std::clamp(normalised * 32768.0, -32768.0, 32767.0)));
}

SoundError RateError(const char* reason) {
    std::string message = "cannot convert the rate: ";
    message.append(reason);
    return SoundError(message);
}

}  // namespace

void SoundSource::CloseFile::operator()(sf_private_tag* file) const {
    sf_close(file);
}
void SoundSource::DeleteResampler::operator()(soxr* resampler) const {
    soxr_delete(resampler);
}

SoundSource::SoundSource(const std::string& path, SoundFormat format, std::int32_t sampleRate) {
    SF_INFO info{};
    // Raw samples have no header, so libsndfile must be told their layout. Otherwise info stays
    // zeroed for sf_open to fill in. Raw input takes the requested rate and one channel, and so
    // goes the direct way.
    if (format == SoundFormat::Raw16BitMono) {
        info.samplerate = sampleRate;
        info.channels = 1;
        info.format = SF_FORMAT_RAW | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE;
    }
    file_.reset(sf_open(path.c_str(), SFM_READ, &info));
    // There is no handle to ask after a failed open; a null one gives libsndfile's last open
    // error.
    if (!file_) throw SoundError(sf_strerror(nullptr));
    channels_ = info.channels;
    direct_ = info.channels == 1 && info.samplerate == sampleRate;
    if (direct_) {
        // Floating-point files scaled to full range, and clipped rather than wrapped.
        sf_command(file_.get(), SFC_SET_SCALE_FLOAT_INT_READ, nullptr, SF_TRUE);
        sf_command(file_.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);
        return;
    }
    frames_.resize(ChunkFrames * static_cast<std::size_t>(channels_));
    mono_.resize(ChunkFrames);
    if (info.samplerate != sampleRate) {
        soxr_error_t error = nullptr;
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        // One channel is enough because mixing comes first. The null I/O specification selects
        // soxr's default of 32-bit floats, matching mono_ and resampled_.
        resampler_.reset(
            soxr_create(info.samplerate, sampleRate, 1, &error, nullptr, &quality, nullptr));
        if (error != nullptr) throw RateError(error);
        const double ratio = static_cast<double>(sampleRate) / info.samplerate;
        // From 44100 to 8000 a chunk yields about 1487 samples, so this holds 1551. Output beyond
        // the buffer is fetched by further passes in Resample.
        resampled_.resize(static_cast<std::size_t>(std::ceil(ChunkFrames * ratio)) + 64);
    }
}

SoundSource::~SoundSource() = default;

std::size_t SoundSource::Read(std::span<std::int16_t> out) {
    if (direct_) {
        const sf_count_t got =
            sf_readf_short(file_.get(), out.data(), static_cast<sf_count_t>(out.size()));
        // Checked before the count is used, since a failed read would otherwise look like the end
        // of the sound.
        CheckRead();
        return static_cast<std::size_t>(got);
    }
    std::size_t filled = 0;
    while (filled < out.size()) {
        // Running dry ends the loop with a short count; the next call then returns 0.
        if (pendingRead_ == pending_.size() && !Refill()) break;
        const std::size_t n = std::min(out.size() - filled, pending_.size() - pendingRead_);
        std::copy_n(pending_.begin() + static_cast<std::ptrdiff_t>(pendingRead_), n,
                    out.begin() + static_cast<std::ptrdiff_t>(filled));
        pendingRead_ += n;
        filled += n;
    }
    return filled;
}

// Reads, mixes and converts the next chunk into pending_; false at the end.
bool SoundSource::Refill() {
    pending_.clear();
    pendingRead_ = 0;
    // The resampler may take in a whole chunk before giving anything out, so an empty queue alone
    // does not mean the end.
    while (pending_.empty() && !ended_) {
        const auto frames = static_cast<std::size_t>(
            sf_readf_float(file_.get(), frames_.data(), static_cast<sf_count_t>(ChunkFrames)));
        CheckRead();
        for (std::size_t i = 0; i < frames; ++i) {
            double sum = 0.0;
            for (int c = 0; c < channels_; ++c) sum += frames_[i * channels_ + c];
            // The mean keeps the mix within the channels' own range: 1.0 and 0.5 give 0.75.
            mono_[i] = static_cast<float>(sum / channels_);
        }
        if (resampler_) {
            // No input left: the resampler gives out what it still holds.
            Resample(frames > 0 ? mono_.data() : nullptr, frames);
        } else {
            for (std::size_t i = 0; i < frames; ++i) pending_.push_back(ToSample(mono_[i]));
        }
        // Set only after the drain above, whose samples are still delivered. Later calls then
        // return false without going back to the file or the resampler.
        ended_ = frames == 0;
    }
    return !pending_.empty();
}

void SoundSource::Resample(const float* in, std::size_t frames) {
    std::size_t done = 0;
    // With input, this runs until all frames are taken, since soxr may accept only part of them
    // per call. With a null input, frames is 0 and the loop runs until a call produces nothing.
    do {
        std::size_t used = 0;
        std::size_t made = 0;
        const soxr_error_t error =
            soxr_process(resampler_.get(), in == nullptr ? nullptr : in + done, frames - done,
                         &used, resampled_.data(), resampled_.size(), &made);
        if (error != nullptr) throw RateError(error);
        for (std::size_t i = 0; i < made; ++i) pending_.push_back(ToSample(resampled_[i]));
        done += used;
        if (in == nullptr && made == 0) break;
    } while (done < frames || in == nullptr);
}

void SoundSource::CheckRead() const {
    if (sf_error(file_.get()) != SF_ERR_NO_ERROR) throw SoundError(sf_strerror(file_.get()));
}

}  // namespace keylark
