// Sound for the decoder from anything libsndfile reads, or from raw 16-bit
// little-endian mono samples: channels mixed to mono, the rate converted to
// the decoder's, delivered as 16-bit samples a piece at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

struct sf_private_tag;
struct soxr;

namespace keylark {

// A file that cannot be opened or read, in libsndfile's or libsoxr's words.
class SoundError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Raw input is taken to be at the decoder's own rate.
enum class SoundFormat { FromHeader, Raw16BitMono };

class SoundSource {
  public:
    // "-" reads standard input. Throws SoundError.
    SoundSource(const std::string& path, SoundFormat format, std::int32_t sampleRate);
    ~SoundSource();
    SoundSource(const SoundSource&) = delete;
    SoundSource& operator=(const SoundSource&) = delete;

    // Fills the front of out; 0 at the end of the sound. Throws SoundError.
    std::size_t Read(std::span<std::int16_t> out);

  private:
    struct CloseFile {
        void operator()(sf_private_tag* file) const;
    };
    struct DeleteResampler {
        void operator()(soxr* resampler) const;
    };

    bool Refill();
    void Resample(const float* in, std::size_t frames);
    void CheckRead() const;

    std::unique_ptr<sf_private_tag, CloseFile> file_;
    std::unique_ptr<soxr, DeleteResampler> resampler_;
    int channels_ = 1;
    bool direct_ = false;  // 16-bit-ready input at the decoder's rate goes through untouched
    bool ended_ = false;
    std::vector<float> frames_;     // interleaved, as read
    std::vector<float> mono_;       // mixed
    std::vector<float> resampled_;  // one call's worth of converted output
    std::vector<std::int16_t> pending_;
    std::size_t pendingRead_ = 0;
};

}  // namespace keylark
