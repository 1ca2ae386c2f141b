#include "fft.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace keylark::skim {

ComplexFft::ComplexFft(std::size_t length) : length_(length), twiddles_(length), scratch_(length) {
    std::size_t rest = length;
    // Fours first: the radix-4 pass costs fewer products than two of radix 2.
    for (const std::size_t p : {std::size_t{4}, std::size_t{2}, std::size_t{3}, std::size_t{5}}) {
        while (rest > 1 && rest % p == 0) {
            factors_.push_back(p);
            rest /= p;
        }
    }
    if (length == 0 || rest != 1) {
        throw std::invalid_argument("the FFT length must be a product of 2, 3 and 5");
    }
    for (std::size_t j = 0; j < length; ++j) {
        const double angle = -2.0 * std::numbers::pi * static_cast<double>(j) /
                             static_cast<double>(length);
        twiddles_[j] = {static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))};
    }
    // The 3- and 5-point transforms' roots, where the length has the factor.
    const auto fillRoots = [&](auto& roots) {
        const std::size_t p = roots.size();
        if (length % p != 0) return;
        for (std::size_t q = 0; q < p; ++q) {
            for (std::size_t r = 0; r < p; ++r) roots[q][r] = twiddles_[((r * q) % p) * (length / p)];
        }
    };
    fillRoots(roots3_);
    fillRoots(roots5_);
    std::size_t n = length;
    for (const std::size_t p : factors_) {
        levelStart_.push_back(joinTwiddles_.size());
        const std::size_t m = n / p;
        for (std::size_t k = 0; k < m; ++k) {
            for (std::size_t r = 1; r < p; ++r) joinTwiddles_.push_back(twiddles_[r * k * (length / n)]);
        }
        n = m;
    }
}

void ComplexFft::Forward(std::span<std::complex<float>> data) {
    if (data.size() != length_) throw std::invalid_argument("the data must be the FFT's length");
    std::copy(data.begin(), data.end(), scratch_.begin());
    Pass(scratch_.data(), data.data(), length_, 1, 0);
}

// Decimation in time: the p interleaved sub-sequences of in (every stride-th
// value) are transformed into the p consecutive quarters of out, then joined.
void ComplexFft::Pass(const std::complex<float>* in, std::complex<float>* out, std::size_t n,
                      std::size_t stride, std::size_t level) {
    const std::size_t p = factors_[level];
    const std::size_t m = n / p;
    if (m == 1) {
        for (std::size_t r = 0; r < p; ++r) out[r] = in[r * stride];
    } else {
        for (std::size_t r = 0; r < p; ++r) Pass(in + r * stride, out + r * m, m, stride * p, level + 1);
    }
    const std::complex<float>* w = joinTwiddles_.data() + levelStart_[level];
    switch (p) {
        case 2: Join<2>(out, m, w); break;
        case 3: Join<3>(out, m, w); break;
        case 4: Join<4>(out, m, w); break;
        default: Join<5>(out, m, w); break;
    }
}

// The p sub-transforms of m values each, joined: each one's k-th value
// turned by its twiddle, then the p-point transform of them. Made for each
// p, so that its values stay in registers; the sums are the same, in the
// same order, whatever the length.
template <std::size_t P>
void ComplexFft::Join(std::complex<float>* out, std::size_t m, const std::complex<float>* w) const {
    std::array<std::complex<float>, P> t{};
    for (std::size_t k = 0; k < m; ++k, w += P - 1) {
        t[0] = out[k];
        for (std::size_t r = 1; r < P; ++r) {
            const std::complex<float> v = out[r * m + k];
            t[r] = {v.real() * w[r - 1].real() - v.imag() * w[r - 1].imag(),
                    v.real() * w[r - 1].imag() + v.imag() * w[r - 1].real()};
        }
        if constexpr (P == 2) {
            out[k] = t[0] + t[1];
            out[k + m] = t[0] - t[1];
        } else if constexpr (P == 4) {
            const std::complex<float> a = t[0] + t[2], b = t[0] - t[2];
            const std::complex<float> c = t[1] + t[3];
            const std::complex<float> d = t[1] - t[3];
            const std::complex<float> minusId{d.imag(), -d.real()};  // -i * d
            out[k] = a + c;
            out[k + m] = b + minusId;
            out[k + 2 * m] = a - c;
            out[k + 3 * m] = b - minusId;
        } else {
            // 3 and 5: the small DFT by its definition.
            for (std::size_t q = 0; q < P; ++q) {
                std::complex<float> sum{};
                for (std::size_t r = 0; r < P; ++r) {
                    const std::complex<float> u = Root<P>(q, r);
                    sum += std::complex<float>{t[r].real() * u.real() - t[r].imag() * u.imag(),
                                               t[r].real() * u.imag() + t[r].imag() * u.real()};
                }
                out[k + q * m] = sum;
            }
        }
    }
}

}  // namespace keylark::skim
