#include "fft_power.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace keylark::adaptive {

PowerSpectrum::PowerSpectrum()
    : window_(WindowLength),
      cos_(HalfLength + 1),
      sin_(HalfLength + 1),
      bitReversed_(HalfLength),
      re_(HalfLength),
      im_(HalfLength) {
    const double step = 2.0 * std::numbers::pi / static_cast<double>(WindowLength);
    for (std::size_t n = 0; n < WindowLength; ++n) {
        window_[n] = 0.5 - 0.5 * std::cos(step * static_cast<double>(n));
    }
    for (std::size_t k = 0; k <= HalfLength; ++k) {
        cos_[k] = std::cos(step * static_cast<double>(k));
        sin_[k] = -std::sin(step * static_cast<double>(k));
    }
    std::size_t bits = 0;
    while ((std::size_t{1} << bits) < HalfLength) ++bits;
    for (std::size_t i = 0; i < HalfLength; ++i) {
        std::uint32_t reversed = 0;
        for (std::size_t b = 0; b < bits; ++b) {
            reversed |= static_cast<std::uint32_t>(((i >> b) & 1U) << (bits - 1 - b));
        }
        bitReversed_[i] = reversed;
    }
}

// In-place radix-2 FFT of HalfLength points, its twiddles taken from the
// full length's.
void PowerSpectrum::TransformHalf() {
    for (std::size_t i = 0; i < HalfLength; ++i) {
        const std::size_t j = bitReversed_[i];
        if (i < j) {
            std::swap(re_[i], re_[j]);
            std::swap(im_[i], im_[j]);
        }
    }
    for (std::size_t span = 1; span < HalfLength; span *= 2) {
        const std::size_t stride = HalfLength / span;
        for (std::size_t start = 0; start < HalfLength; start += 2 * span) {
            for (std::size_t k = 0; k < span; ++k) {
                const double wr = cos_[k * stride];
                const double wi = sin_[k * stride];
                const std::size_t a = start + k;
                const std::size_t b = a + span;
                const double tr = wr * re_[b] - wi * im_[b];
                const double ti = wr * im_[b] + wi * re_[b];
                re_[b] = re_[a] - tr;
                im_[b] = im_[a] - ti;
                re_[a] += tr;
                im_[a] += ti;
            }
        }
    }
}

void PowerSpectrum::Compute(std::span<const std::int16_t> older,
                            std::span<const std::int16_t> newer,
                            std::span<double, BinCount> power) {
    // Even samples as the real part, odd ones as the imaginary part.
    auto sample = [&](std::size_t n) {
        const std::int16_t s = n < older.size() ? older[n] : newer[n - older.size()];
        return static_cast<double>(s) * window_[n];
    };
    for (std::size_t m = 0; m < HalfLength; ++m) {
        re_[m] = sample(2 * m);
        im_[m] = sample(2 * m + 1);
    }
    TransformHalf();
    // Untangle the two real transforms into the spectrum of the whole window:
    // with a = Z(k) and b = conj Z(N/2 - k), even = (a + b) / 2,
    // odd = -i (a - b) / 2, and the bin is even + exp(-2 pi i k / N) odd.
    for (std::size_t k = 0; k <= HalfLength; ++k) {
        const std::size_t i = k % HalfLength;
        const std::size_t j = (HalfLength - k) % HalfLength;
        const double evenRe = 0.5 * (re_[i] + re_[j]);
        const double evenIm = 0.5 * (im_[i] - im_[j]);
        const double oddRe = 0.5 * (im_[i] + im_[j]);
        const double oddIm = -0.5 * (re_[i] - re_[j]);
        const double binRe = evenRe + cos_[k] * oddRe - sin_[k] * oddIm;
        const double binIm = evenIm + cos_[k] * oddIm + sin_[k] * oddRe;
        power[k] = binRe * binRe + binIm * binIm;
    }
}

}  // namespace keylark::adaptive
