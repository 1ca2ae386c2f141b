#include "channel_decoder.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "skim/channelizer.h"

namespace keylark::skim {

namespace {

// The filter's own rise and the ticks its output comes late, added to the
// average's for the key decisions' look-ahead and ramps.
constexpr int FilterRampTicks = 26 + ChannelFilter::LateTicks;
// The average spans 0.75 of a dot (the adaptive engine's 0.6: behind this
// narrower filter the longer one copies weak signals better, fast ones as
// well), 0.4 while marks run together, 24 ms until the speed is known,
// changed only by over 12 %.
constexpr double AverageDots = 0.75;
constexpr double JoinedAverageDots = 0.4;
constexpr int StartAverageTicks = 24;
constexpr int LeastAverageTicks = 4;
constexpr double AverageChange = 0.12;
constexpr int ResumTicks = 4096;
constexpr double NoiseBandHz = 500.0;

// A product in real arithmetic: the library's checks every complex product
// for infinities, which cost more than the product.
std::complex<double> Times(std::complex<double> a, std::complex<double> b) {
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

}  // namespace

ChannelDecoder::ChannelDecoder(const ChannelFilter& filter, const adaptive::SignTable& table,
                               Output& output)
    : filter_(filter), table_(table), output_(output), timing_(*this), filtered_(filter) {}

void ChannelDecoder::Start(double offsetHz) {
    filtered_.Clear();
    averaged_.fill({});
    sum_ = {};
    phase_ = {1.0, 0.0};
    sinceNormalised_ = 0;
    wasPresent_ = false;
    keyDown_ = false;
    timing_.Reset();
    detector_.Reset();
    Retune(offsetHz);
    SetAverage(StartAverageTicks);
}

void ChannelDecoder::Retune(double offsetHz) {
    offsetHz_ = offsetHz;
    step_ = std::polar(1.0, -2.0 * std::numbers::pi * offsetHz / TickRate);
}

void ChannelDecoder::SetNoise(double tickBandPower) {
    tickBandNoise_ = tickBandPower;
    detector_.SetNoisePower(tickBandPower * filter_.AveragedSquares(averageTicks_));
}

void ChannelDecoder::SetAverage(int ticks) {
    averageTicks_ = std::clamp(ticks, LeastAverageTicks, MaxAverageTicks);
    detector_.SetAverageTicks(averageTicks_ + FilterRampTicks);
    sum_ = {};
    for (int i = 0; i < averageTicks_; ++i) {
        sum_ += std::complex<double>(
            averaged_[(averagedNewest_ + MaxAverageTicks - static_cast<std::size_t>(i)) % MaxAverageTicks]);
    }
    sinceResum_ = 0;
    SetNoise(tickBandNoise_);
}

void ChannelDecoder::Prime(std::complex<float> value) { Filter(value); }

// Mixed down by the offset, and filtered; the turning phase is put back on
// the unit circle now and then, as its rounding would slowly change its length.
std::complex<float> ChannelDecoder::Filter(std::complex<float> value) {
    const std::complex<double> mixed = Times(std::complex<double>(value), phase_);
    phase_ = Times(phase_, step_);
    if (++sinceNormalised_ == 1024) {
        sinceNormalised_ = 0;
        phase_ /= std::abs(phase_);
    }
    return filtered_.Push(std::complex<float>(mixed));
}

void ChannelDecoder::Step(std::complex<float> value, bool present) {
    const std::complex<float> filtered = Filter(value);
    const std::size_t leaving = (averagedNewest_ + MaxAverageTicks + 1 -
                                 static_cast<std::size_t>(averageTicks_)) % MaxAverageTicks;
    averagedNewest_ = (averagedNewest_ + 1) % MaxAverageTicks;
    sum_ += std::complex<double>(filtered) - std::complex<double>(averaged_[leaving]);
    averaged_[averagedNewest_] = filtered;
    if (++sinceResum_ >= ResumTicks) SetAverage(averageTicks_);
    const double envelope = std::sqrt(std::norm(sum_)) / averageTicks_;  // hypot costs more
    envelope_ = envelope;

    detector_.Push(envelope);
    bool keyDown = false;
    while (detector_.DecideNext(!present, keyDown)) {
        if (present) {
            timing_.Step(keyDown);
        } else if (wasPresent_) {
            timing_.EndOfSignal();
        }
        wasPresent_ = present;
        keyDown_ = keyDown;
    }
    if (!keyDown_) FitAverage();
}

void ChannelDecoder::EndOfSignal() {
    timing_.EndOfSignal();
    wasPresent_ = false;
}

void ChannelDecoder::FitAverage() {
    const double dots = timing_.MarksJoining() ? JoinedAverageDots : AverageDots;
    const int wanted = timing_.SpeedKnown()
                           ? std::clamp(static_cast<int>(std::lround(dots * timing_.UnitTicks())),
                                        LeastAverageTicks, MaxAverageTicks)
                           : StartAverageTicks;
    if (std::abs(wanted - averageTicks_) <= AverageChange * averageTicks_) return;
    SetAverage(wanted);
}

double ChannelDecoder::WordsPerMinute() const {
    return timing_.SpeedKnown() ? 1200.0 / timing_.UnitTicks() : 0.0;
}

double ChannelDecoder::SignalToNoiseDb() const {
    const double noise = tickBandNoise_ * NoiseBandHz / TickRate;
    if (!(noise > 0.0) || !(detector_.SignalLevel() > 0.0)) return 0.0;
    return 10.0 * std::log10(detector_.SignalLevel() * detector_.SignalLevel() / noise);
}

}  // namespace keylark::skim
