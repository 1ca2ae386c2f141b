/*
 * Computes the power spectrum of a windowed stretch of real samples through a complex FFT of half
 * its length. The constructor builds the window, the twiddles and the bit-reversal table once.
 * Compute then packs the samples into work_, has TransformHalf transform them in place, and
 * separates the result into bins. Each call overwrites work_, so one object must not run two calls
 * at the same time.
 */
#include "power_spectrum.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace keylark::adaptive {

PowerSpectrum::PowerSpectrum()
    : window_(WindowLength), turns_(HalfLength + 1), bitReversed_(HalfLength), work_(HalfLength) {
    const double step = 2.0 * std::numbers::pi / static_cast<double>(WindowLength);
    for (std::size_t n = 0; n < WindowLength; ++n) {
        // A periodic Hann window: 0 at the first sample, and the matching 0 at the far end falls
        // one past the last.
        window_[n] = 0.5 - 0.5 * std::cos(step * static_cast<double>(n));
    }
    for (std::size_t k = 0; k <= HalfLength; ++k) {
        turns_[k] = std::polar(1.0, -step * static_cast<double>(k));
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

// In-place radix-2 FFT of work_, HalfLength points, with its twiddles taken
// from turns_.
void PowerSpectrum::TransformHalf() {
    for (std::size_t i = 0; i < HalfLength; ++i) {
        // Swapping only from the lower index exchanges each pair once; a second swap would undo
        // it.
        if (i < bitReversed_[i]) std::swap(work_[i], work_[bitReversed_[i]]);
    }
    for (std::size_t span = 1; span < HalfLength; span *= 2) {
        const std::size_t stride = HalfLength / span;
        for (std::size_t start = 0; start < HalfLength; start += 2 * span) {
            for (std::size_t k = 0; k < span; ++k) {
                // turns_ is spaced for the whole window, so the stride picks out every HalfLength
                // / span-th entry.
                const std::complex<double> t = turns_[k * stride] * work_[start + span + k];
                work_[start + span + k] = work_[start + k] - t;
                work_[start + k] += t;
            }
        }
    }
}

void PowerSpectrum::Compute(std::span<const std::int16_t> older,
                            std::span<const std::int16_t> newer,
                            std::span<double, BinCount> power) {
    // Even samples as the real part, odd ones as the imaginary part.
    auto sample = [&](std::size_t n) {
        // The two spans are read as one run, newer right after older; together they must fill the
        // window.
        const std::int16_t s = n < older.size() ? older[n] : newer[n - older.size()];
        return static_cast<double>(s) * window_[n];
    };
    for (std::size_t m = 0; m < HalfLength; ++m) {
        work_[m] = {sample(2 * m), sample(2 * m + 1)};
    }
    TransformHalf();
    // Untangle the two real transforms into the spectrum of the whole window.
    for (std::size_t k = 0; k <= HalfLength; ++k) {
        // Bins 0 and HalfLength both come from work_[0]: if it is 3+2i, even is 3 and odd is 2,
        // giving powers of 25 and 1.
        const std::complex<double> a = work_[k % HalfLength];
        const std::complex<double> b = std::conj(work_[(HalfLength - k) % HalfLength]);
        const std::complex<double> even = 0.5 * (a + b);
        const std::complex<double> odd = std::complex<double>(0.0, -0.5) * (a - b);
        power[k] = std::norm(even + turns_[k] * odd);
    }
}

}  // namespace keylark::adaptive
