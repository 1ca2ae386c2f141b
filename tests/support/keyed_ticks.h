// What the key search's tests share: a message keyed as its ticks, at
// 20 WPM (a dot of 60 ticks), marks of amplitude 1 at one phase, in noise.
#pragma once

#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <string_view>
#include <vector>

#include "signal/gaussian_noise.h"

namespace keylark::test {

constexpr int DotTicks = 60;

// Sending: dots and dashes, each followed by a dot's gap, a blank between
// characters, a slash between words. Each run, mark or gap, is stretched or
// shrunk by up to the jitter's share of itself, as a hand keys; the noise's
// mean power a tick is given. The carrier runs on between the marks, as a
// transmitter's does, or each mark has a phase of its own, as a keyed
// oscillator's has.
enum class MarkPhase { RunsOn, OwnEach };
inline std::vector<std::complex<double>> KeyedTicks(std::string_view sending, double noise, std::uint32_t seed,
                                                    double jitter = 0.0, MarkPhase phase = MarkPhase::RunsOn) {
    GaussianNoise hand(seed + 1000U);
    GaussianNoise oscillator(seed + 2000U);
    std::vector<std::complex<double>> ticks;
    const auto key = [&](bool down, int dots) {
        const double stretch = jitter > 0.0 ? 1.0 + jitter * (2.0 * hand.Uniform() - 1.0) : 1.0;
        const auto length = static_cast<std::size_t>(std::lround(dots * DotTicks * stretch));
        const std::complex<double> mark =
            phase == MarkPhase::OwnEach ? std::polar(1.0, 2.0 * std::numbers::pi * oscillator.Uniform()) : 1.0;
        ticks.insert(ticks.end(), length, down ? mark : 0.0);
    };
    key(false, 40);
    for (const char c : sending) {
        if (c == '.' || c == '-') {
            key(true, c == '.' ? 1 : 3);
            key(false, 1);
        } else {
            key(false, c == ' ' ? 2 : 6);
        }
    }
    key(false, 40);
    GaussianNoise gauss(seed);
    const double deviation = std::sqrt(noise / 2.0);
    for (auto& tick : ticks) tick += std::complex<double>(deviation * gauss.Sample(), deviation * gauss.Sample());
    return ticks;
}

}  // namespace keylark::test
