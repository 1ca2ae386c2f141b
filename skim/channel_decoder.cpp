#include "channel_decoder.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "skim/channelizer.h"

namespace keylark::skim {

namespace {

constexpr double FilterCutoffHz = 32.0;  // half amplitude
constexpr double FilterKaiserBeta = 4.5;
// The filter's own rise, added to the average's for the key decisions'
// look-ahead and ramps.
constexpr int FilterRampTicks = 16;
// As the adaptive engine: the average spans 0.6 of a dot, 0.4 while marks
// run together, 24 ms until the speed is known, changed only by over 12 %.
constexpr double AverageDots = 0.6;
constexpr double JoinedAverageDots = 0.4;
constexpr int StartAverageTicks = 24;
constexpr int LeastAverageTicks = 4;
constexpr double AverageChange = 0.12;
constexpr int ResumTicks = 4096;
constexpr double NoiseBandHz = 500.0;

double BesselI0(double x) {
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 50; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

}  // namespace

ChannelFilter::ChannelFilter() {
    const double middle = 0.5 * static_cast<double>(Length - 1);
    const double cutoff = FilterCutoffHz / TickRate;
    std::array<double, Length> taps{};
    double sum = 0.0;
    for (std::size_t n = 0; n < Length; ++n) {
        const double t = static_cast<double>(n) - middle;
        const double sinc = t == 0.0 ? 2.0 * cutoff
                                     : std::sin(2.0 * std::numbers::pi * cutoff * t) /
                                           (std::numbers::pi * t);
        const double r = t / middle;
        taps[n] = sinc * BesselI0(FilterKaiserBeta * std::sqrt(std::max(0.0, 1.0 - r * r)));
        sum += taps[n];
    }
    for (std::size_t n = 0; n < Length; ++n) taps_[n] = static_cast<float>(taps[n] / sum);
}

ChannelDecoder::ChannelDecoder(const ChannelFilter& filter, const adaptive::SignTable& table,
                               Output& output)
    : filter_(filter), table_(table), output_(output), timing_(*this) {}

void ChannelDecoder::Start(double offsetHz) {
    history_.fill({});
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
    // The noise through the filter and the average: the sum of the squares
    // of their joint impulse response, the filter's taps averaged in runs.
    const auto& g = filter_.Taps();
    double squares = 0.0;
    double run = 0.0;
    const std::size_t a = static_cast<std::size_t>(averageTicks_);
    for (std::size_t n = 0; n < g.size() + a - 1; ++n) {
        if (n < g.size()) run += g[n];
        if (n >= a) run -= g[n - a];
        squares += (run / static_cast<double>(a)) * (run / static_cast<double>(a));
    }
    detector_.SetNoisePower(tickBandPower * squares);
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

void ChannelDecoder::Step(std::complex<float> value, bool present) {
    // Mixed down by the offset; the turning phase is put back on the unit
    // circle now and then, as its rounding would slowly change its length.
    const std::complex<double> mixed = std::complex<double>(value) * phase_;
    phase_ *= step_;
    if (++sinceNormalised_ == 1024) {
        sinceNormalised_ = 0;
        phase_ /= std::abs(phase_);
    }
    constexpr std::size_t Length = ChannelFilter::Length;
    newest_ = newest_ == 0 ? Length - 1 : newest_ - 1;
    history_[newest_] = history_[newest_ + Length] = std::complex<float>(mixed);
    const auto& g = filter_.Taps();
    float re = 0.0f, im = 0.0f;
    for (std::size_t j = 0; j < Length; ++j) {
        re += g[j] * history_[newest_ + j].real();
        im += g[j] * history_[newest_ + j].imag();
    }
    const std::complex<float> filtered{re, im};

    const std::size_t leaving = (averagedNewest_ + MaxAverageTicks + 1 -
                                 static_cast<std::size_t>(averageTicks_)) % MaxAverageTicks;
    averagedNewest_ = (averagedNewest_ + 1) % MaxAverageTicks;
    sum_ += std::complex<double>(filtered) - std::complex<double>(averaged_[leaving]);
    averaged_[averagedNewest_] = filtered;
    if (++sinceResum_ >= ResumTicks) SetAverage(averageTicks_);
    const double envelope = std::sqrt(std::norm(sum_)) / averageTicks_;  // hypot costs more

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
