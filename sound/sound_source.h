// Sound for a decoder from anything SoundFile reads: channels mixed to mono,
// the rate converted to the decoder's, delivered as 16-bit samples a piece
// at a time, in buffers whose size no rate, channel count or length changes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sound/sound_file.h"

struct soxr;

namespace keylark {

// What a decoder takes: its rate, and the highest tone it listens for, which
// an input's rate must be able to carry.
struct DecoderInput {
    std::int32_t SampleRate = 8000;
    double HighestToneHz = 1000.0;
};

// Where the input ended short of its header's promise.
struct EarlyEnd {
    std::int64_t FramesFound;
    std::int64_t FramesPromised;
};

class SoundSource {
  public:
    // "-" reads standard input. Throws SoundError, also for a rate that
    // cannot carry the decoder's tones.
    SoundSource(const std::string& path, const std::optional<RawLayout>& raw,
                const DecoderInput& decoder);
    ~SoundSource();
    SoundSource(const SoundSource&) = delete;
    SoundSource& operator=(const SoundSource&) = delete;

    // Fills the front of out; 0 at the end of the sound. Throws SoundError.
    std::size_t Read(std::span<std::int16_t> out);

    // The input's length in seconds, when its header gives it.
    std::optional<double> LengthSeconds() const;
    // How much of the input has been read, in seconds.
    double SecondsRead() const;
    // After the end: the frames found, when fewer than the header promised.
    std::optional<EarlyEnd> EndedEarly() const;

    // The bytes of sound this source holds between reads, whatever the input.
    std::size_t BufferBytes() const;

  private:
    struct DeleteResampler {
        void operator()(soxr* resampler) const;
    };

    bool Refill();
    bool ReadMono();

    SoundFile file_;
    std::unique_ptr<soxr, DeleteResampler> resampler_;
    std::int64_t framesRead_ = 0;
    bool ended_ = false;
    std::vector<float> frames_;  // interleaved, as read
    std::vector<float> mono_;    // mixed, non-finite samples silenced, clipped
    std::size_t monoSize_ = 0;
    std::size_t monoUsed_ = 0;
    std::vector<float> resampled_;  // one conversion call's output
    std::vector<std::int16_t> pending_;
    std::size_t pendingSize_ = 0;
    std::size_t pendingRead_ = 0;
};

}  // namespace keylark
