// A band for the skimmer from what keylark-decode reads (SoundFile: any file
// libsndfile reads, pipes, raw 16-bit samples at a given rate and channel
// count): real audio (its channels mixed) or I/Q (the first channel I, the
// second Q), delivered as complex samples a piece at a time. Real audio at a
// rate the channels cannot use (44100 Hz) is converted to the next one they
// can (48000 Hz).
#pragma once

#include <complex>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "sound/sound_file.h"

struct soxr;

namespace keylark {

struct BandInput {
    bool Raw = false;
    int RawRate = 48000;
    int RawChannels = 1;
    bool Iq = false;
};

class BandSource {
  public:
    // "-" reads standard input. Throws SoundError, SoundFile's or its own
    // (I/Q without two channels, a rate the channels cannot use).
    BandSource(const std::string& path, const BandInput& input);
    ~BandSource();
    BandSource(const BandSource&) = delete;
    BandSource& operator=(const BandSource&) = delete;

    int SampleRate() const { return rate_; }
    // Fills the front of out, in 16-bit units; 0 at the end. Throws SoundError.
    std::size_t Read(std::span<std::complex<float>> out);

  private:
    struct DeleteResampler {
        void operator()(soxr* resampler) const;
    };

    SoundFile file_;
    std::unique_ptr<soxr, DeleteResampler> resampler_;
    bool iq_ = false;
    int channels_ = 1;
    int rate_ = 0;
    bool ended_ = false;
    std::vector<float> frames_;  // interleaved, as read
    std::vector<float> mono_;
    std::vector<float> converted_;
};

}  // namespace keylark
