#include "baseband.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace keylark::adaptive {

namespace {

constexpr double SampleRate = 8000.0;
// A running sum gathers rounding; it is summed afresh this often (4 s).
constexpr int ResumTicks = 4096;
// On the tone: off it by at most this share of the width of the average's
// main lobe (its first null is 1 / length away).
constexpr double OnToneShare = 0.5;

std::complex<double> Times(std::complex<double> a, std::complex<double> b) {
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

}  // namespace

void Baseband::Tune(double toneHz, bool restart) {
    const double step = -2.0 * std::numbers::pi * toneHz / SampleRate;
    for (int k = 0; k < Decimation; ++k) rotations_[k] = std::polar(1.0, step * k);
    tickStep_ = std::polar(1.0, step * Decimation);
    if (!restart) return;
    phase_ = {1.0, 0.0};
    partial_ = {};
    phaseIndex_ = 0;
    ticks_.fill({});
    sum_ = {};
    turns_.fill({});
    turnSum_ = {};
    previous_ = {};
}

void Baseband::SetAverageTicks(int ticks) {
    averageTicks_ = std::clamp(ticks, 1, MaxAverageTicks);
    averageScale_ = 1.0 / static_cast<double>(averageTicks_);
    onToneSlope_ = std::tan(2.0 * std::numbers::pi * OnToneShare / averageTicks_);
    Resum();
}

void Baseband::Resum() {
    sum_ = {};
    turnSum_ = {};
    for (int i = 0; i < averageTicks_; ++i) {
        const std::size_t at =
            (newest_ + MaxAverageTicks - static_cast<std::size_t>(i)) % MaxAverageTicks;
        sum_ += ticks_[at];
        turnSum_ += turns_[at];
    }
    ticksSinceResum_ = 0;
}

double Baseband::FinishTick() {
    // The tick's samples were mixed with the rotations from its first sample;
    // turning the sum by the phase there gives exp(-i w n) for each.
    // Products and magnitudes in real arithmetic: the library's check every
    // complex product for infinities, and hypot, cost more than the sums.
    const std::complex<double> value =
        Times(phase_, partial_) * (1.0 / static_cast<double>(Decimation));
    partial_ = {};
    phaseIndex_ = 0;
    phase_ = Times(phase_, tickStep_);

    const std::size_t leaving =
        (newest_ + MaxAverageTicks + 1 - static_cast<std::size_t>(averageTicks_)) % MaxAverageTicks;
    newest_ = (newest_ + 1) % MaxAverageTicks;
    sum_ += value - ticks_[leaving];
    ticks_[newest_] = value;
    const std::complex<double> turn = Times(sum_, std::conj(previous_));
    previous_ = sum_;
    turnSum_ += turn - turns_[leaving];
    turns_[newest_] = turn;
    onTone_ = turnSum_.real() > 0.0 && std::abs(turnSum_.imag()) <= onToneSlope_ * turnSum_.real();
    if (++ticksSinceResum_ >= ResumTicks) {
        Resum();
        // The turning phase drifts off the unit circle as slowly.
        phase_ *= 1.0 / std::sqrt(std::norm(phase_));
    }
    return std::sqrt(std::norm(sum_)) * averageScale_;
}

}  // namespace keylark::adaptive
