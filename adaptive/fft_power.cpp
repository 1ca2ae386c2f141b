#include "fft_power.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <stdexcept>

namespace keylark::adaptive {

namespace {

// Two neighbouring values, in the compiler's vector extension: the stages'
// butterflies run two at a time, each lane rounded as a single one would be.
using Pair = double __attribute__((vector_size(16)));

Pair Load(const double* p) {
    Pair v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void Store(double* p, Pair v) {
    std::memcpy(p, &v, sizeof v);
}

// One radix-2 butterfly of the transform: b := a - w b, a := a + w b.
template <typename T>
void Butterfly(T& ar, T& ai, T& br, T& bi, T wr, T wi) {
    const T tr = wr * br - wi * bi;
    const T ti = wr * bi + wi * br;
    br = ar - tr;
    bi = ai - ti;
    ar += tr;
    ai += ti;
}

// A butterfly whose twiddle is exactly 1: nothing to multiply. Its values
// are (real, imaginary) pairs, both parts treated alike.
void AddSubtract(Pair& a, Pair& b) {
    const Pair t = b;
    b = a - t;
    a += t;
}

// Two stages, of span Span and 2 Span, over every block of 4 Span values,
// two neighbouring butterflies at a time: the four values the two stages
// combine stay in registers between them.
template <std::size_t Span>
void TwoStages(double* re, double* im, const double* wr, const double* wi, std::size_t length) {
    static_assert(Span % 2 == 0);
    for (std::size_t start = 0; start < length; start += 4 * Span) {
        double* r = re + start;
        double* i = im + start;
        for (std::size_t k = 0; k < Span; k += 2) {
            const std::size_t a = k, b = k + Span, c = k + 2 * Span, d = k + 3 * Span;
            Pair ar = Load(r + a), ai = Load(i + a), br = Load(r + b), bi = Load(i + b);
            Pair cr = Load(r + c), ci = Load(i + c), dr = Load(r + d), di = Load(i + d);
            const Pair w1r = Load(wr + Span + k), w1i = Load(wi + Span + k);
            Butterfly(ar, ai, br, bi, w1r, w1i);
            Butterfly(cr, ci, dr, di, w1r, w1i);
            Butterfly(ar, ai, cr, ci, Load(wr + 2 * Span + k), Load(wi + 2 * Span + k));
            Butterfly(br, bi, dr, di, Load(wr + 3 * Span + k), Load(wi + 3 * Span + k));
            Store(r + a, ar), Store(i + a, ai), Store(r + b, br), Store(i + b, bi);
            Store(r + c, cr), Store(i + c, ci), Store(r + d, dr), Store(i + d, di);
        }
    }
}

// The one stage of span Span over the whole length Span * 2.
template <std::size_t Span>
void LastStage(double* re, double* im, const double* wr, const double* wi) {
    for (std::size_t k = 0; k < Span; k += 2) {
        Pair ar = Load(re + k), ai = Load(im + k);
        Pair br = Load(re + k + Span), bi = Load(im + k + Span);
        Butterfly(ar, ai, br, bi, Load(wr + Span + k), Load(wi + Span + k));
        Store(re + k, ar), Store(im + k, ai), Store(re + k + Span, br), Store(im + k + Span, bi);
    }
}

}  // namespace

PowerSpectrum::PowerSpectrum()
    : window_(WindowLength),
      cos_(HalfLength + 1),
      sin_(HalfLength + 1),
      twiddleRe_(HalfLength),
      twiddleIm_(HalfLength),
      bitReversed_(HalfLength),
      joined_(WindowLength),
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
    // Each stage's twiddles side by side, so that its butterflies run as
    // plain loops over neighbouring values.
    for (std::size_t span = 1; span < HalfLength; span *= 2) {
        const std::size_t stride = HalfLength / span;
        for (std::size_t k = 0; k < span; ++k) {
            twiddleRe_[span + k] = cos_[k * stride];
            twiddleIm_[span + k] = sin_[k * stride];
        }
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

// The windowed samples as HalfLength complex values, even samples the real
// parts and odd ones the imaginary, through the transform's first two stages
// (spans 1 and 2) on their way into bit-reversed order. Each four values
// those stages combine come from the inputs r, r + N/2, r + N/4 and
// r + 3N/4 of the half length N, with r the reverse of their first place.
void PowerSpectrum::WindowAndFirstStages() {
    constexpr std::size_t N = HalfLength;
    const auto input = [&](std::size_t m) {
        const Pair samples = {static_cast<double>(joined_[2 * m]),
                              static_cast<double>(joined_[2 * m + 1])};
        return samples * Load(&window_[2 * m]);
    };
    // The twiddles are 1, save the second of span 2.
    const double wr = twiddleRe_[3], wi = twiddleIm_[3];
    for (std::size_t a = 0; a < N; a += 4) {
        const std::size_t r = bitReversed_[a];
        Pair x0 = input(r), x1 = input(r + N / 2), x2 = input(r + N / 4), x3 = input(r + 3 * N / 4);
        AddSubtract(x0, x1);
        AddSubtract(x2, x3);
        AddSubtract(x0, x2);
        double br = x1[0], bi = x1[1], dr = x3[0], di = x3[1];
        Butterfly(br, bi, dr, di, wr, wi);
        re_[a] = x0[0], im_[a] = x0[1];
        re_[a + 1] = br, im_[a + 1] = bi;
        re_[a + 2] = x2[0], im_[a + 2] = x2[1];
        re_[a + 3] = dr, im_[a + 3] = di;
    }
}

// The rest of the in-place radix-2 FFT of HalfLength points, its stages of
// span 4, 8, ... taken two at a time. Each butterfly is the plain radix-2
// one, with the twiddles of the full length's table.
void PowerSpectrum::LaterStages() {
    static_assert(HalfLength == 2048, "the stages below are those of 2048 points");
    double* re = re_.data();
    double* im = im_.data();
    const double* wr = twiddleRe_.data();
    const double* wi = twiddleIm_.data();
    TwoStages<4>(re, im, wr, wi, HalfLength);
    TwoStages<16>(re, im, wr, wi, HalfLength);
    TwoStages<64>(re, im, wr, wi, HalfLength);
    TwoStages<256>(re, im, wr, wi, HalfLength);
    LastStage<HalfLength / 2>(re, im, wr, wi);
}

void PowerSpectrum::Compute(std::span<const std::int16_t> older,
                            std::span<const std::int16_t> newer,
                            std::span<double, BinCount> power) {
    if (older.size() + newer.size() != WindowLength) {
        throw std::invalid_argument("a power spectrum needs exactly one window of samples");
    }
    // The window's samples in one piece.
    std::copy(older.begin(), older.end(), joined_.begin());
    std::copy(newer.begin(), newer.end(),
              joined_.begin() + static_cast<std::ptrdiff_t>(older.size()));
    WindowAndFirstStages();
    LaterStages();
    // Untangle the two real transforms into the spectrum of the whole window:
    // with a = Z(k) and b = conj Z(N/2 - k), even = (a + b) / 2,
    // odd = -i (a - b) / 2, and the bin is even + exp(-2 pi i k / N) odd.
    // Bins 1 .. HalfLength - 2 two at a time, the three others alone.
    const auto bin = [&](auto reI, auto imI, auto reJ, auto imJ, auto c, auto s) {
        const auto evenRe = 0.5 * (reI + reJ);
        const auto evenIm = 0.5 * (imI - imJ);
        const auto oddRe = 0.5 * (imI + imJ);
        const auto oddIm = -0.5 * (reI - reJ);
        const auto binRe = evenRe + c * oddRe - s * oddIm;
        const auto binIm = evenIm + c * oddIm + s * oddRe;
        return binRe * binRe + binIm * binIm;
    };
    for (const std::size_t k : {std::size_t{0}, HalfLength - 1, HalfLength}) {
        const std::size_t i = k % HalfLength;
        const std::size_t j = (HalfLength - k) % HalfLength;
        power[k] = bin(re_[i], im_[i], re_[j], im_[j], cos_[k], sin_[k]);
    }
    for (std::size_t k = 1; k + 2 < HalfLength; k += 2) {
        const std::size_t j = HalfLength - k;
        const Pair reJ = {re_[j], re_[j - 1]};
        const Pair imJ = {im_[j], im_[j - 1]};
        Store(&power[k],
              bin(Load(&re_[k]), Load(&im_[k]), reJ, imJ, Load(&cos_[k]), Load(&sin_[k])));
    }
}

}  // namespace keylark::adaptive
