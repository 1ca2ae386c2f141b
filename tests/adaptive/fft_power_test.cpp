#include "adaptive/fft_power.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace keylark::adaptive {
namespace {

constexpr std::size_t N = PowerSpectrum::WindowLength;

// The power of one bin of the Hann-windowed samples, summed directly.
double DirectPower(const std::vector<std::int16_t>& x, std::size_t bin) {
    double re = 0.0, im = 0.0;
    for (std::size_t n = 0; n < N; ++n) {
        const double turn = 2.0 * std::numbers::pi * static_cast<double>(n) / N;
        const double windowed = x[n] * (0.5 - 0.5 * std::cos(turn));
        const double angle = turn * static_cast<double>(bin);
        re += windowed * std::cos(angle);
        im -= windowed * std::sin(angle);
    }
    return re * re + im * im;
}

std::vector<std::int16_t> Samples(std::uint32_t seed, double toneHz) {
    std::vector<std::int16_t> x(N);
    for (std::size_t n = 0; n < N; ++n) {
        seed = seed * 1664525u + 1013904223u;
        const double noise = (static_cast<double>(seed >> 8) / (1u << 24) - 0.5) * 2000;
        const double tone = 20000 * std::sin(2 * std::numbers::pi * toneHz * n / 8000.0);
        x[n] = static_cast<std::int16_t>(std::lround(noise + tone));
    }
    return x;
}

// Every bin, wherever the ring splits the window: the edges, the middle,
// odd splits that cut a pair of samples, and a tone at either end of the band.
TEST(PowerSpectrum, EveryBinIsThePowerOfTheWindowedSamples) {
    struct Case {
        double toneHz;
        std::size_t split;  // samples in the older piece
    };
    const Case cases[] = {{700.0, 0},     {151.0, 1},    {2499.0, 2047},
                          {1000.0, 2048}, {333.3, 4095}, {3999.0, N}};
    PowerSpectrum spectrum;
    std::vector<double> power(PowerSpectrum::BinCount);
    for (const Case& c : cases) {
        const std::vector<std::int16_t> x =
            Samples(static_cast<std::uint32_t>(c.split + 1), c.toneHz);
        spectrum.Compute(std::span(x).first(c.split), std::span(x).subspan(c.split),
                         std::span<double, PowerSpectrum::BinCount>(power));
        double total = 0.0;
        for (const double p : power) total += p;
        // All bins near the tone and every 97th elsewhere, the first and the last.
        const auto toneBin = static_cast<std::size_t>(std::lround(c.toneHz * N / 8000.0));
        for (std::size_t bin = 0; bin < PowerSpectrum::BinCount; ++bin) {
            const bool nearTone = bin + 3 >= toneBin && bin <= toneBin + 3;
            if (!nearTone && bin % 97 != 0 && bin != PowerSpectrum::BinCount - 1) continue;
            EXPECT_NEAR(power[bin], DirectPower(x, bin), 1e-9 * total)
                << c.toneHz << " Hz, split " << c.split << ", bin " << bin;
        }
    }
}

TEST(PowerSpectrum, RefusesAnythingButOneWindow) {
    PowerSpectrum spectrum;
    std::vector<double> power(PowerSpectrum::BinCount);
    const std::vector<std::int16_t> x(N + 1);
    EXPECT_THROW(
        spectrum.Compute(std::span(x), {}, std::span<double, PowerSpectrum::BinCount>(power)),
        std::invalid_argument);
    EXPECT_THROW(spectrum.Compute(std::span(x).first(10), std::span(x).first(N - 11),
                                  std::span<double, PowerSpectrum::BinCount>(power)),
                 std::invalid_argument);
}

}  // namespace
}  // namespace keylark::adaptive
