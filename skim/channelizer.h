// The band cut into channels 500 Hz apart, each mixed down to 0 Hz and
// sampled once a millisecond: a polyphase filter bank, twice oversampled, so
// a signal anywhere within 250 Hz of a channel's centre lies in its flat
// passband. One FFT per millisecond serves every channel at once.
#pragma once

#include <complex>
#include <cstddef>
#include <span>
#include <vector>

#include "skim/fft.h"

namespace keylark::skim {

inline constexpr double ChannelSpacingHz = 500.0;
inline constexpr int TickRate = 1000;  // the channels' samples a second

class Channelizer {
  public:
    // The input rate must be one Accepts() (so a tick is a whole number of
    // samples, and the FFT can be made). Throws std::invalid_argument otherwise.
    explicit Channelizer(int sampleRate);
    // A multiple of 2000 Hz whose channel count has no factor but 2, 3 and 5.
    static bool Accepts(int sampleRate);

    int SampleRate() const { return sampleRate_; }
    // The bank's channels; channel k is centred on k * 500 Hz, the upper half
    // standing for negative frequencies (k - Count()).
    std::size_t Count() const { return count_; }
    static double CentreHz(std::size_t channel, std::size_t count);

    // Takes input samples (I/Q, or real audio with 0 for Q); at each tick
    // calls onTick(span of Count() channel values).
    template <typename OnTick>
    void Feed(std::span<const std::complex<float>> samples, OnTick&& onTick) {
        for (const std::complex<float> s : samples) {
            history_[newest_] = s;
            history_[newest_ + history_.size() / 2] = s;  // mirrored: a window never wraps
            newest_ = newest_ == 0 ? history_.size() / 2 - 1 : newest_ - 1;
            if (++sinceTick_ == hop_) {
                sinceTick_ = 0;
                Tick();
                onTick(std::span<const std::complex<float>>(bins_));
            }
        }
    }

    // The gain from the input to a channel's output for noise: its power
    // there over the input's power per sample.
    double NoiseGain() const { return noiseGain_; }

  private:
    void Tick();

    int sampleRate_;
    std::size_t count_;
    std::size_t hop_;  // samples a tick: half the channel count
    std::vector<float> prototype_;  // the low-pass all channels share
    // The newest samples, newest first from newest_ + 1, held twice over.
    std::vector<std::complex<float>> history_;
    std::size_t newest_ = 0;
    std::size_t sinceTick_ = 0;
    bool oddTick_ = false;
    std::vector<std::complex<float>> bins_;
    ComplexFft fft_;
    double noiseGain_ = 0.0;
};

}  // namespace keylark::skim
