/*
 * Draws repeatable noise and turns signal-to-noise figures into levels. Next supplies 32-bit
 * integers, Uniform joins two of them into a fraction, and Sample makes normal values in pairs
 * from two fractions. Sample and Uniform advance the same state, so the order of calls decides the
 * numbers.
 */
#include "gaussian_noise.h"

#include <cmath>

#include "signal/portable_math.h"

namespace keylark {

namespace {

constexpr double Ln10 = 2.302585092994045684;
constexpr double NoiseBandHz = 500.0;

}  // namespace

GaussianNoise::GaussianNoise(std::uint32_t seed) {
    Next();
    state_ += seed;
    Next();
}

double GaussianNoise::Sample() {
    if (hasSpare_) {
        hasSpare_ = false;
        return spare_;
    }
    const double u1 = Uniform();
    const double u2 = Uniform();
    const double radius = std::sqrt(-2.0 * NaturalLog(u1));
    // A quarter turn more makes the sine a cosine, so one radius yields two independent values;
    // this one waits for the next call.
    spare_ = radius * SineOfTurns(u2 + 0.25);
    hasSpare_ = true;
    return radius * SineOfTurns(u2);
}

std::uint32_t GaussianNoise::Next() {
    const std::uint64_t old = state_;
    state_ = old * 6364136223846793005ULL + 1442695040888963407ULL;
    const auto xorshifted = static_cast<std::uint32_t>(((old >> 18U) ^ old) >> 27U);
    const auto rot = static_cast<std::uint32_t>(old >> 59U);
    return (xorshifted >> rot) | (xorshifted << ((32U - rot) & 31U));
}

// In (0, 1], so the logarithm is finite.
double GaussianNoise::Uniform() {
    // Two statements: the order of two calls inside one expression is the
    // compiler's choice, and every platform must draw the same numbers.
    const std::uint64_t high = Next();
    const std::uint64_t bits = (high << 21U) ^ Next();
    return (static_cast<double>(bits & ((1ULL << 53U) - 1)) + 1.0) * 0x1p-53;
}

double DeviationForSnr(double tonePeak, double snrDb, std::int32_t sampleRate) {
    const double tonePower = tonePeak * tonePeak / 2.0;
    const double bandPower = tonePower / Exponential(snrDb / 10.0 * Ln10);
    // White noise spreads evenly up to half the rate: peak 1 at 0 dB and 8000 Hz gives a power of
    // 0.5 * 4000 / 500 = 4, so a deviation of 2.
    return std::sqrt(bandPower * (sampleRate / 2.0) / NoiseBandHz);
}

double LoudestUnclippedPeak(double snrDb, std::int32_t sampleRate) {
    return 0.125 / DeviationForSnr(1.0, snrDb, sampleRate);
}

}  // namespace keylark
