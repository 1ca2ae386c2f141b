#include "band_survey.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace keylark::skim {

namespace {

// Bins near 12 Hz wide: signals 50 Hz apart stand four bins apart, past the
// window's main lobe. A hop of a quarter window: 21.3 ms where the rate is
// 3 kHz times a power of two (24, 48, 96, 192 kHz), 32 ms where it is 2 kHz
// times one (8, 16, 32 kHz). The times below are in seconds, and become hops
// for the rate in use; the figures given for noise are at 21.3 ms hops.
constexpr double WantedBinHz = 12.0;
// The hop of 1024 samples at 48 kHz, in which the figures for rates are given.
constexpr double ReferenceHopSeconds = 1024.0 / 48000.0;
// Power smoothed for the floor and the peaks: a tenth of the way in 21.3 ms
// (a time constant of 0.2 s).
constexpr double AverageShare = 0.1;
constexpr double WarmUpSeconds = 0.17;
// The floor: the median of 32-bin segments, the highest of the bin's own
// segment, either neighbour, and the two on either side, so that a bin just
// inside a receiver's passband is judged against the passband and not
// against the silence beyond its edge, and a bin in a passband narrower than
// the segments on both sides of it (a 500 Hz CW filter) against that passband. The median
// of 0.2 s averages of noise is 96 % of its mean.
constexpr std::size_t SegmentBins = 32;
constexpr float AveragedMedianShare = 0.96f;
constexpr int FloorEveryHops = 4;  // the averages move a tenth of the way a hop
// No floor is lower than the 16-bit step's own noise (a twelfth of a step
// squared a sample, in each of I and Q), nor than 60 dB under the strongest
// bin's recent peak: a keyed tone's own sidebands and a 16-bit signal's
// products lie further down, and only digital silence leaves them bare.
constexpr double StepNoisePower = 1.0 / 12.0;
constexpr float DynamicRange = 1e-6f;
// On: 8 dB over the floor, which noise alone reaches in 0.2 % of the hops.
// Off: within 3 dB of the floor, or 10 dB under the bin's recent peak (a
// strong fast signal's gaps are shorter than the window), which falls to
// 0.97 in 21.3 ms (6.2 dB a second).
constexpr float OnOverFloor = 6.3f;
constexpr float OffOverFloor = 2.0f;
constexpr float OffUnderPeak = 0.1f;
constexpr double PeakFall = 0.97;
// Keyed: of the last 1.37 s, on for 0.17 s and off for 0.13 s, on 3
// separate times. Noise alone does that in one bin-hop of 10^12.
constexpr double KeyedSeconds = 1.37;
constexpr double KeyedOnSeconds = 0.17;
constexpr double KeyedOffSeconds = 0.13;
constexpr int KeyedRuns = 3;
// Active: on by itself 3 times in the last half second.
constexpr double ActiveSeconds = 0.51;
constexpr int ActiveHops = 3;
// A hop in which more than a quarter of the band is on is a crash or a burst.
constexpr double CrashShare = 0.25;
// A keyed signal's sidebands and the window's side lobes reach about 120 Hz
// out, and are on only when the signal is: a peak there that
// is seldom on by itself while a stronger bin is off (under a quarter of its
// hops) is the stronger signal's splatter. While a bin 10 dB stronger
// nearby is on, a bin's being on says nothing of its own signal.
constexpr double SplatterHz = 120.0;
constexpr double OwnLobeHz = 30.0;
constexpr float StrongerRatio = 2.0f;
constexpr float MaskingRatio = 10.0f;
constexpr int OwnOnShare = 4;
// Clear of the band's edges: real audio from 100 Hz, I/Q and real within
// 300 Hz of half the rate (the channels' passband there folds over).
constexpr double LowestAudioHz = 100.0;
constexpr double EdgeHz = 300.0;

int HopsIn(double seconds, double hopSeconds) {
    return std::max(1, static_cast<int>(std::lround(seconds / hopSeconds)));
}

// The lowest bits of a history, one a hop.
std::uint64_t LowBits(int count) {
    return count >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << static_cast<unsigned>(count)) - 1U;
}

std::size_t WindowLength(int sampleRate) {
    std::size_t n = 256;
    while (static_cast<double>(sampleRate) / static_cast<double>(n) > WantedBinHz) n *= 2;
    return n;
}

SurveyLayout MakeLayout(int sampleRate, bool iq) {
    SurveyLayout layout;
    layout.Length = WindowLength(sampleRate);
    layout.BinHz = static_cast<double>(sampleRate) / static_cast<double>(layout.Length);
    layout.Count = iq ? layout.Length : layout.Length / 2 + 1;
    layout.FirstHz = iq ? -0.5 * sampleRate : 0.0;
    return layout;
}

}  // namespace

BandSurvey::BandSurvey(int sampleRate, bool iq)
    : layout_(MakeLayout(sampleRate, iq)),
      iq_(iq),
      hop_(layout_.Length / static_cast<std::size_t>(HopsPerWindow)),
      window_(layout_.Length),
      ring_(layout_.Length),
      spectrum_(layout_.Length),
      fft_(layout_.Length),
      power_(layout_.Count),
      average_(layout_.Count),
      peak_(layout_.Count),
      floor_(layout_.Count),
      segmentMedians_((layout_.Count + SegmentBins - 1) / SegmentBins),
      scratch_(SegmentBins),
      on_(layout_.Count),
      off_(layout_.Count),
      own_(layout_.Count),
      stretchStartHop_(layout_.Count) {
    for (std::size_t n = 0; n < layout_.Length; ++n) {
        const double s = std::sin(std::numbers::pi * (static_cast<double>(n) + 0.5) /
                                  static_cast<double>(layout_.Length));
        window_[n] = static_cast<float>(s * s);
        windowSquares_ += static_cast<double>(window_[n]) * window_[n];
    }
    const double hopSeconds = static_cast<double>(hop_) / sampleRate;
    const double references = hopSeconds / ReferenceHopSeconds;
    averageWeight_ = static_cast<float>(1.0 - std::pow(1.0 - AverageShare, references));
    peakFall_ = static_cast<float>(std::pow(PeakFall, references));
    warmUpHops_ = HopsIn(WarmUpSeconds, hopSeconds);
    keyedMask_ = LowBits(std::min(64, HopsIn(KeyedSeconds, hopSeconds)));
    keyedOnHops_ = HopsIn(KeyedOnSeconds, hopSeconds);
    keyedOffHops_ = HopsIn(KeyedOffSeconds, hopSeconds);
    activeMask_ = LowBits(std::min(64, HopsIn(ActiveSeconds, hopSeconds)));
    leastFloor_ = static_cast<float>((iq ? 2.0 : 1.0) * StepNoisePower * windowSquares_);
    peaks_.reserve(layout_.Count / 3 + 1);
    const double low = iq ? -0.5 * sampleRate + EdgeHz : LowestAudioHz;
    const double high = 0.5 * sampleRate - EdgeHz;
    splatterBins_ = static_cast<std::size_t>(std::ceil(SplatterHz / layout_.BinHz));
    ownLobeBins_ = static_cast<std::size_t>(std::ceil(OwnLobeHz / layout_.BinHz));
    lowBin_ = BinOf(low);
    highBin_ = BinOf(high);
}

std::size_t BandSurvey::BinOf(double frequencyHz) const {
    const double i = std::round((frequencyHz - layout_.FirstHz) / layout_.BinHz);
    return static_cast<std::size_t>(std::clamp(i, 0.0, static_cast<double>(layout_.Count - 1)));
}

bool BandSurvey::Push(std::complex<float> sample) {
    ring_[written_] = sample;
    written_ = (written_ + 1) % ring_.size();
    if (++sinceHop_ < hop_) return false;
    sinceHop_ = 0;
    Analyse();
    return true;
}

bool BandSurvey::Keyed(std::size_t bin) const {
    const std::uint64_t on = on_[bin] & keyedMask_;
    const int runs = std::popcount(on & ~(on >> 1U));
    return std::popcount(on) >= keyedOnHops_ && std::popcount(off_[bin] & keyedMask_) >= keyedOffHops_ &&
           runs >= KeyedRuns;
}

bool BandSurvey::ActiveNow(std::size_t bin) const {
    return std::popcount(own_[bin] & activeMask_) >= ActiveHops;
}


bool BandSurvey::Splatter(std::size_t bin) const {
    const int ownOn = std::popcount(on_[bin]);
    for (std::size_t j = bin >= splatterBins_ ? bin - splatterBins_ : 0;
         j <= bin + splatterBins_ && j < layout_.Count; ++j) {
        if (j + ownLobeBins_ > bin && j < bin + ownLobeBins_) continue;
        if (!(average_[j] > StrongerRatio * average_[bin])) continue;
        if (OwnOnShare * std::popcount(on_[bin] & ~on_[j]) < ownOn) return true;
    }
    return false;
}

int BandSurvey::FirstOnHopsAgo(std::size_t bin) const {
    return own_[bin] != 0 ? hops_ - stretchStartHop_[bin] : -1;
}

bool BandSurvey::Masked(std::size_t bin) const {
    for (std::size_t j = bin >= splatterBins_ ? bin - splatterBins_ : 0;
         j <= bin + splatterBins_ && j < layout_.Count; ++j) {
        if (j + ownLobeBins_ > bin && j < bin + ownLobeBins_) continue;
        if (OnNow(j) && average_[j] > MaskingRatio * average_[bin]) return true;
    }
    return false;
}

double BandSurvey::NoisePowerNear(std::size_t bin) const {
    return static_cast<double>(floor_[bin]) / windowSquares_;
}

void BandSurvey::Analyse() {
    const std::size_t n = layout_.Length;
    // The ring from its oldest sample on, in its two runs.
    const std::size_t older = n - written_;
    for (std::size_t i = 0; i < older; ++i) spectrum_[i] = ring_[written_ + i] * window_[i];
    for (std::size_t i = older; i < n; ++i) spectrum_[i] = ring_[i - older] * window_[i];
    fft_.Forward(spectrum_);
    // I/Q: bin i is FFT bin i - n/2, negative frequencies first.
    const std::size_t shift = iq_ ? n / 2 : 0;
    for (std::size_t i = 0; i < layout_.Count; ++i) {
        const std::size_t k = i + shift < n ? i + shift : i + shift - n;
        const std::complex<float> x = spectrum_[k];
        power_[i] = x.real() * x.real() + x.imag() * x.imag();
    }
    const bool warm = hops_ >= warmUpHops_;
    std::size_t lit = 0;
    if (warm) {
        for (std::size_t i = lowBin_; i <= highBin_; ++i) lit += power_[i] > OnOverFloor * floor_[i];
    }
    const bool crash = static_cast<double>(lit) > CrashShare * static_cast<double>(highBin_ - lowBin_ + 1);
    const float weight = hops_ < warmUpHops_ ? 1.0f / static_cast<float>(hops_ + 1) : averageWeight_;
    for (std::size_t i = 0; i < layout_.Count; ++i) {
        // A crash is kept out of the averages too, or it would lift the floor.
        if (!crash) average_[i] += weight * (power_[i] - average_[i]);
        peak_[i] = std::max(power_[i], peak_[i] * peakFall_);
    }
    ++hops_;
    // The averages move a tenth of the way a hop: the floor, every fourth is enough.
    if (hops_ <= warmUpHops_ || hops_ % FloorEveryHops == 0) UpdateFloor();
    for (std::size_t i = 0; i < layout_.Count; ++i) {
        const bool on = warm && !crash && power_[i] > OnOverFloor * floor_[i];
        const bool off = warm && !crash &&
                         power_[i] < std::max(OffOverFloor * floor_[i], OffUnderPeak * peak_[i]);
        on_[i] = (on_[i] << 1U) | (on ? 1U : 0U);
        off_[i] = (off_[i] << 1U) | (off ? 1U : 0U);
    }
    for (std::size_t i = 0; i < layout_.Count; ++i) {
        const bool own = OnNow(i) && !Masked(i);
        own_[i] = (own_[i] << 1U) | (own ? 1U : 0U);
        // On again after all the hops own_ holds: a new stretch.
        if (own && (own_[i] >> 1U) == 0) stretchStartHop_[i] = hops_;
    }
    FindPeaks();
}

void BandSurvey::UpdateFloor() {
    const std::size_t segments = segmentMedians_.size();
    for (std::size_t s = 0; s < segments; ++s) {
        const std::size_t from = s * SegmentBins;
        const std::size_t to = std::min(from + SegmentBins, layout_.Count);
        std::copy(average_.begin() + static_cast<std::ptrdiff_t>(from),
                  average_.begin() + static_cast<std::ptrdiff_t>(to), scratch_.begin());
        const auto middle = scratch_.begin() + static_cast<std::ptrdiff_t>((to - from) / 2);
        std::nth_element(scratch_.begin(), middle, scratch_.begin() + static_cast<std::ptrdiff_t>(to - from));
        segmentMedians_[s] = *middle / AveragedMedianShare;
    }
    const float strongest = *std::max_element(peak_.begin() + static_cast<std::ptrdiff_t>(lowBin_),
                                              peak_.begin() + static_cast<std::ptrdiff_t>(highBin_ + 1));
    const float least = std::max(leastFloor_, DynamicRange * strongest);
    // The mean of the segments at s + first .. s + last that exist.
    auto side = [&](std::size_t s, int first, int last) {
        float sum = 0.0f;
        int count = 0;
        for (int d = first; d <= last; ++d) {
            const long long at = static_cast<long long>(s) + d;
            if (at < 0 || at >= static_cast<long long>(segments)) continue;
            sum += segmentMedians_[static_cast<std::size_t>(at)];
            ++count;
        }
        return count > 0 ? sum / static_cast<float>(count) : 0.0f;
    };
    for (std::size_t s = 0; s < segments; ++s) {
        const float left = side(s, -2, -1);
        const float right = side(s, 1, 2);
        const float near = std::max({side(s, -1, -1), segmentMedians_[s], side(s, 1, 1)});
        const float floor = std::max({left, right, near, least});
        const std::size_t from = s * SegmentBins;
        const std::size_t to = std::min(from + SegmentBins, layout_.Count);
        std::fill(floor_.begin() + static_cast<std::ptrdiff_t>(from),
                  floor_.begin() + static_cast<std::ptrdiff_t>(to), floor);
    }
}

double BandSurvey::RefinedHz(std::size_t bin) const {
    double offset = 0.0;
    if (bin > 0 && bin + 1 < layout_.Count) {
        const double a = std::log(std::max(average_[bin - 1], 1e-30f));
        const double b = std::log(std::max(average_[bin], 1e-30f));
        const double c = std::log(std::max(average_[bin + 1], 1e-30f));
        const double curvature = a - 2.0 * b + c;
        if (curvature < 0.0) offset = std::clamp(0.5 * (a - c) / curvature, -0.5, 0.5);
    }
    return layout_.FirstHz + (static_cast<double>(bin) + offset) * layout_.BinHz;
}

void BandSurvey::FindPeaks() {
    peaks_.clear();
    if (hops_ <= warmUpHops_) return;
    for (std::size_t i = std::max<std::size_t>(lowBin_, 2); i <= highBin_ && i + 2 < layout_.Count; ++i) {
        if (!Keyed(i)) continue;
        const float a = average_[i];
        if (a < average_[i - 1] || a < average_[i - 2] || a < average_[i + 1] || a < average_[i + 2]) {
            continue;
        }
        if (Splatter(i)) continue;
        peaks_.push_back({i, RefinedHz(i), 10.0 * std::log10(a / std::max(floor_[i], 1e-30f))});
    }
}

}  // namespace keylark::skim
