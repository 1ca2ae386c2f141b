#include "impulse_limit.h"

#include <algorithm>
#include <cmath>

#include "median.h"

namespace keylark::adaptive {

namespace {

// Noise alone lies three deviations over its mean power once in 8000 ticks.
constexpr double NoiseDeviations = 3.0;
constexpr double TypicalTimes = 3.0;

}  // namespace

void ImpulseLimit::Reset() { *this = ImpulseLimit{}; }

std::complex<double> ImpulseLimit::Limit(std::complex<double> tick, double amplitude, double noise) const {
    const double most = std::max(amplitude + NoiseDeviations * std::sqrt(noise), TypicalTimes * typical_);
    // Compared as powers: the root only for a tick that is cut.
    const double power = std::norm(tick);
    return power > most * most ? tick * (most / std::sqrt(power)) : tick;
}

// The typical size is of the ticks as they come, impulses and all: the
// median leaves the block or two of an impulse out (up to three of eight).
void ImpulseLimit::Push(std::complex<double> tick) {
    blockPower_ += std::norm(tick);
    if (++inBlock_ == BlockTicks) {
        blocks_[nextBlock_] = std::sqrt(blockPower_ / BlockTicks);
        nextBlock_ = (nextBlock_ + 1) % Blocks;
        blockCount_ = std::min(blockCount_ + 1, Blocks);
        std::array<double, Blocks> sorted = blocks_;
        typical_ = Median(std::span(sorted).first(blockCount_));
        blockPower_ = 0.0;
        inBlock_ = 0;
    }
}

}  // namespace keylark::adaptive
