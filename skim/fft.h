// A complex FFT of any length whose factors are 2, 3 and 5: the band
// survey's power-of-two spectra and the channelizer's 500 Hz banks (24, 48,
// 96, 384 ... channels). Tables are made once; a transform allocates nothing.
#pragma once

#include <array>
#include <complex>
#include <cstddef>
#include <span>
#include <vector>

namespace keylark::skim {

class ComplexFft {
  public:
    // Throws std::invalid_argument for a length with another factor, or 0.
    explicit ComplexFft(std::size_t length);

    std::size_t Length() const { return length_; }
    // X[k] = sum x[n] exp(-2 pi i k n / N), in place.
    void Forward(std::span<std::complex<float>> data);

  private:
    void Pass(const std::complex<float>* in, std::complex<float>* out, std::size_t n,
              std::size_t stride, std::size_t level);
    template <std::size_t P>
    void Join(std::complex<float>* out, std::size_t m, const std::complex<float>* w) const;
    // The 3- and 5-point transforms' roots, by the place of each term.
    template <std::size_t P>
    std::complex<float> Root(std::size_t q, std::size_t r) const {
        if constexpr (P == 3) return roots3_[q][r];
        return roots5_[q][r];
    }

    std::size_t length_;
    std::vector<std::size_t> factors_;
    std::vector<std::complex<float>> twiddles_;  // exp(-2 pi i j / N)
    // Each level's twiddles in the order its joins use them: for k, for r >= 1,
    // exp(-2 pi i r k / n), and where each level's begin.
    std::vector<std::complex<float>> joinTwiddles_;
    std::vector<std::size_t> levelStart_;
    std::vector<std::complex<float>> scratch_;
    std::array<std::array<std::complex<float>, 3>, 3> roots3_{};
    std::array<std::array<std::complex<float>, 5>, 5> roots5_{};
};

}  // namespace keylark::skim
