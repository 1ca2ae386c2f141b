/*
 * Checks ComplexFft against a slow direct sum and checks which lengths and buffers it refuses. The
 * transform overwrites its buffer, so the input is kept apart for the direct sum, which runs in
 * double precision to keep its own error small.
 */
#include "skim/fft.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace keylark::skim {
namespace {

// Every length the survey and the channelizer use, and the factor 5, against
// the DFT by its definition on a pseudo-random input.
TEST(ComplexFft, MatchesTheDefinition) {
    for (const std::size_t n : {2u, 3u, 4u, 5u, 16u, 24u, 48u, 96u, 100u, 384u, 1024u}) {
        std::vector<std::complex<float>> x(n);
        for (std::size_t i = 0; i < n; ++i) {
            x[i] = {std::sin(0.37f * static_cast<float>(i * i % 17)), std::cos(1.3f * static_cast<float>(i % 11))};
        }
        std::vector<std::complex<float>> y = x;
        ComplexFft fft(n);
        fft.Forward(y);
        for (std::size_t k = 0; k < n; ++k) {
            std::complex<double> sum{};
            for (std::size_t i = 0; i < n; ++i) {
                // Whole turns change nothing, so k * i is reduced modulo n to keep the angle small
                // and exact.
                sum += std::complex<double>(x[i]) *
                       std::polar(1.0, -2.0 * std::numbers::pi * static_cast<double>(k * i % n) / static_cast<double>(n));
            }
            // The tolerance grows with the length: 0.0002 for 2 points, about 0.1 for 1024.
            EXPECT_NEAR(y[k].real(), sum.real(), 1e-4 * static_cast<double>(n)) << "n=" << n << " k=" << k;
            EXPECT_NEAR(y[k].imag(), sum.imag(), 1e-4 * static_cast<double>(n)) << "n=" << n << " k=" << k;
        }
    }
}

TEST(ComplexFft, RefusesOtherFactorsAndWrongSizes) {
    EXPECT_THROW(ComplexFft(0), std::invalid_argument);
    EXPECT_THROW(ComplexFft(28), std::invalid_argument);  // 7
    // 8 is a valid length, so the throw below comes from the 7-sample buffer.
    ComplexFft fft(8);
    std::vector<std::complex<float>> wrong(7);
    EXPECT_THROW(fft.Forward(wrong), std::invalid_argument);
}

}  // namespace
}  // namespace keylark::skim
