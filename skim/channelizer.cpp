#include "channelizer.h"

#include <stdexcept>

#include "skim/kaiser_lowpass.h"

namespace keylark::skim {

namespace {

// Taps per channel: a Kaiser-windowed sinc with its half-amplitude point at
// 500 Hz, flat to 300 Hz and 60 dB down from 700 Hz, where a tick's aliases
// begin to fold onto the passband.
constexpr std::size_t TapsPerChannel = 6;
constexpr double KaiserBeta = 6.0;

std::size_t CheckedCount(int sampleRate) {
    if (!Channelizer::Accepts(sampleRate)) {
        throw std::invalid_argument("the channels need a sample rate that is a multiple of 2000 Hz with no prime factor above 5");
    }
    return static_cast<std::size_t>(sampleRate) / static_cast<std::size_t>(ChannelSpacingHz);
}

}  // namespace

bool Channelizer::Accepts(int sampleRate) {
    if (sampleRate <= 0 || sampleRate % (2 * TickRate) != 0 || sampleRate > 10'000'000) return false;
    int count = sampleRate / static_cast<int>(ChannelSpacingHz);
    for (const int p : {2, 3, 5}) {
        while (count % p == 0) count /= p;
    }
    return count == 1;
}

Channelizer::Channelizer(int sampleRate)
    : sampleRate_(sampleRate),
      count_(CheckedCount(sampleRate)),
      hop_(count_ / 2),
      prototype_(count_ * TapsPerChannel),
      history_(2 * count_ * TapsPerChannel),
      bins_(count_),
      fft_(count_) {
    const std::vector<double> taps =
        KaiserLowPass(prototype_.size(), ChannelSpacingHz / sampleRate, KaiserBeta);
    double squares = 0.0;
    for (std::size_t n = 0; n < taps.size(); ++n) {
        prototype_[n] = static_cast<float>(taps[n]);
        squares += taps[n] * taps[n];
    }
    noiseGain_ = squares;
    newest_ = history_.size() / 2 - 1;
}

double Channelizer::CentreHz(std::size_t channel, std::size_t count) {
    const double k = channel < (count + 1) / 2 ? static_cast<double>(channel)
                                               : static_cast<double>(channel) - static_cast<double>(count);
    return k * ChannelSpacingHz;
}

// Channel k at tick time n: sum_j h[j] x[n - j] exp(-2 pi i k (n - j) / M).
// Folding j = m + p M gives the M-point sum of u[m] exp(+2 pi i k m / M),
// turned by exp(-2 pi i k n / M), which is (-1)^k on every other tick since
// n steps by M / 2. The inverse transform is the forward one of conjugates.
void Channelizer::Tick() {
    const std::complex<float>* newestFirst = history_.data() + newest_ + 1;
    for (std::size_t m = 0; m < count_; ++m) {
        std::complex<float> u{};
        for (std::size_t j = m; j < prototype_.size(); j += count_) {
            u += prototype_[j] * newestFirst[j];
        }
        bins_[m] = std::conj(u);
    }
    fft_.Forward(bins_);
    for (std::size_t k = 0; k < count_; ++k) {
        const float sign = oddTick_ && (k % 2 == 1) ? -1.0f : 1.0f;
        bins_[k] = sign * std::conj(bins_[k]);
    }
    oddTick_ = !oddTick_;
}

}  // namespace keylark::skim
