#include "channel_decoder.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "skim/channelizer.h"
#include "skim/kaiser_lowpass.h"

namespace keylark::skim {

namespace {

constexpr double FilterCutoffHz = 20.0;  // half amplitude
constexpr double FilterKaiserBeta = 4.5;
// The filter's own rise and the tick its output comes late, added to the
// average's for the key decisions' look-ahead and ramps.
constexpr int FilterRampTicks = 27;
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

ChannelFilter::ChannelFilter() {
    const std::vector<double> taps = KaiserLowPass(Length, FilterCutoffHz / TickRate, FilterKaiserBeta);
    for (std::size_t n = 0; n < Length; ++n) taps_[n] = static_cast<float>(taps[n]);
}

ChannelDecoder::ChannelDecoder(const ChannelFilter& filter, const adaptive::SignTable& table,
                               Output& output)
    : filter_(filter), table_(table), output_(output), timing_(*this) {}

void ChannelDecoder::Start(double offsetHz) {
    historyRe_.fill(0.0f);
    historyIm_.fill(0.0f);
    averaged_.fill({});
    sum_ = {};
    phase_ = {1.0, 0.0};
    sinceNormalised_ = 0;
    wasPresent_ = false;
    keyDown_ = false;
    evenFiltered_ = {};
    oddTick_ = false;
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
    for (std::size_t n = 0; n < ChannelFilter::Length + a - 1; ++n) {
        if (n < ChannelFilter::Length) run += g[n];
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

void ChannelDecoder::Prime(std::complex<float> value) {
    // Mixed down by the offset; the turning phase is put back on the unit
    // circle now and then, as its rounding would slowly change its length.
    const std::complex<double> mixed = Times(std::complex<double>(value), phase_);
    phase_ = Times(phase_, step_);
    if (++sinceNormalised_ == 1024) {
        sinceNormalised_ = 0;
        phase_ /= std::abs(phase_);
    }
    constexpr std::size_t Length = ChannelFilter::PaddedLength;
    newest_ = newest_ == 0 ? Length - 1 : newest_ - 1;
    historyRe_[newest_] = historyRe_[newest_ + Length] = static_cast<float>(mixed.real());
    historyIm_[newest_] = historyIm_[newest_ + Length] = static_cast<float>(mixed.imag());
}

void ChannelDecoder::Step(std::complex<float> value, bool present) {
    Prime(value);
    constexpr std::size_t Length = ChannelFilter::PaddedLength;
    constexpr std::size_t Lanes = ChannelFilter::Lanes;
    // The filter's output is band-limited far below the tick rate: it is
    // worked out every other tick, and the tick between is the mean of the
    // two beside it, one tick late.
    std::complex<float> filtered = evenFiltered_;
    oddTick_ = !oddTick_;
    if (!oddTick_) {
        // Eight sums side by side, added up in a fixed order at the end: the
        // compiler may run them as one vector without reordering any sum.
        const float* g = filter_.Taps().data();
        const float* xr = historyRe_.data() + newest_;
        const float* xi = historyIm_.data() + newest_;
        std::array<float, Lanes> re{}, im{};
        for (std::size_t j = 0; j < Length; j += Lanes) {
            for (std::size_t k = 0; k < Lanes; ++k) {
                re[k] += g[j + k] * xr[j + k];
                im[k] += g[j + k] * xi[j + k];
            }
        }
        float sumRe = 0.0f, sumIm = 0.0f;
        for (std::size_t k = 0; k < Lanes; ++k) {
            sumRe += re[k];
            sumIm += im[k];
        }
        const std::complex<float> now{sumRe, sumIm};
        filtered = 0.5f * (evenFiltered_ + now);
        evenFiltered_ = now;
    }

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
