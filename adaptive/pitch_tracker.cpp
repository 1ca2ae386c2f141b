#include "pitch_tracker.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "median.h"

namespace keylark::adaptive {

namespace {

constexpr double SampleRate = 8000.0;
constexpr double BinHz = SampleRate / static_cast<double>(PowerSpectrum::WindowLength);
constexpr std::size_t LowBin = 77;     // 150.4 Hz
constexpr std::size_t HighBin = 1280;  // 2500 Hz
// Weight of the newest spectrum in the average (hops of 256 ms); the first
// ones are averaged evenly, and no tone is taken from fewer than three, in
// which noise alone stands out as far as a weak signal.
constexpr double AverageWeight = 0.35;
constexpr int EvenAverages = 3;
// A tone this far over the noise beside it is a signal; under the lower
// figure for HangHops analyses in a row it has gone.
constexpr double PresentDb = 10.0;
// Digital silence (an input muted, a sound server with nothing playing) says
// nothing of the band: it stays out of the average, and the sound after it
// is averaged evenly afresh. Until that average holds EvenAverages spectra a
// tone is taken only this far over the noise beside it: a clean or strong
// signal stands there at once, while noise in one or two spectra, which
// reaches PresentDb now and then, stays far under it.
constexpr double YoungPresentDb = 20.0;
constexpr double GoneDb = 7.0;
constexpr int HangHops = 3;
// The average keeps a strong tone for seconds after it stops; the newest
// spectrum alone tells sooner. Without the tone in it for this many hops
// (1.5 s of windows, each clear of a word gap's even at 5 WPM) it has gone.
constexpr int SilentHops = 6;
// Drift is followed within this many bins; another signal must be twice as
// strong for ChallengeHops analyses in a row to take over.
constexpr std::size_t DriftBins = 3;
constexpr double ChallengeRatio = 2.0;
constexpr int ChallengeHops = 3;
// The noise near the tone: the bins 31 to 150 Hz to either side, clear of the
// keying's own sidebands and within a narrow receiver filter. Their median is
// 91.5 % of their mean, averaged as they are (a simulation of the average
// over exponentially distributed powers gives 0.915). A side with fewer bins
// than this inside the spectrum is not used.
constexpr std::size_t NoiseNearFrom = 16;
constexpr std::size_t NoiseNearTo = 77;
constexpr std::size_t LeastSideBins = 16;
constexpr double AveragedMedianShare = 0.915;
// The search weighs this many of the strongest peaks against their neighbours.
constexpr std::size_t Candidates = 8;

bool IsDigitalSilence(std::span<const std::int16_t> samples) {
    return std::all_of(samples.begin(), samples.end(), [](std::int16_t s) { return s == 0; });
}

std::size_t Distance(std::size_t a, std::size_t b) {
    return a > b ? a - b : b - a;
}

}  // namespace

PitchTracker::PitchTracker(std::optional<double> fixedToneHz)
    : power_(PowerSpectrum::BinCount),
      average_(PowerSpectrum::BinCount),
      sorted_(HighBin - LowBin + 1),
      fixed_(fixedToneHz.has_value()) {
    if (fixed_) {
        estimate_.Found = true;
        estimate_.ToneHz = *fixedToneHz;
    }
}

double PitchTracker::ProminenceDb(std::size_t bin) {
    // A window of digital silence has no noise to measure against.
    if (!(average_[bin] > 0.0)) return 0.0;
    return 10.0 * std::log10(average_[bin] / std::max(NoiseNear(bin), 1e-12));
}

double PitchTracker::PeakHz(std::size_t bin) const {
    // The log of a Hann window's main lobe is close to a parabola.
    const double a = std::log(std::max(average_[bin - 1], 1e-30));
    const double b = std::log(std::max(average_[bin], 1e-30));
    const double c = std::log(std::max(average_[bin + 1], 1e-30));
    const double curvature = a - 2.0 * b + c;
    double offset = 0.0;
    if (curvature < 0.0) offset = std::clamp(0.5 * (a - c) / curvature, -0.5, 0.5);
    return (static_cast<double>(bin) + offset) * BinHz;
}

std::size_t PitchTracker::PeakBetween(std::size_t from, std::size_t to) const {
    from = std::max(from, LowBin);
    to = std::min(to, HighBin);
    return static_cast<std::size_t>(
        std::max_element(average_.begin() + static_cast<std::ptrdiff_t>(from),
                         average_.begin() + static_cast<std::ptrdiff_t>(to) + 1) -
        average_.begin());
}

ToneChange PitchTracker::Analyse(std::span<const std::int16_t> older,
                                 std::span<const std::int16_t> newer) {
    spectrum_.Compute(older, newer, std::span<double, PowerSpectrum::BinCount>(power_));
    const bool heard = !IsDigitalSilence(older) || !IsDigitalSilence(newer);
    if (heard) {
        const double weight =
            heardAverages_ < EvenAverages ? 1.0 / static_cast<double>(heardAverages_ + 1)
                                          : AverageWeight;
        for (std::size_t k = 0; k < PowerSpectrum::BinCount; ++k) {
            average_[k] += weight * (power_[k] - average_[k]);
        }
        heardAverages_ = std::min(heardAverages_ + 1, EvenAverages);
    } else {
        heardAverages_ = 0;
    }
    knownNoiseCount_ = 0;
    if (analyses_ < EvenAverages) {
        ++analyses_;
        return ToneChange::None;
    }
    // The average stays as it was through silence: nothing new to follow.
    const ToneChange change =
        fixed_ || !heard ? ToneChange::None : Follow(StrongestStandingPeak());
    if (!estimate_.Found) return change;
    const auto bin = static_cast<std::size_t>(std::lround(estimate_.ToneHz / BinHz));
    const std::size_t peak = PeakBetween(bin - 1, bin + 1);
    UpdatePresence(ProminenceDb(peak), NowProminenceDb(peak));
    estimate_.NoiseBinPower = NoiseNear(bin);
    return change;
}

std::size_t PitchTracker::StrongestStandingPeak() {
    // The strongest local maxima, strongest first.
    std::array<std::size_t, Candidates> peaks{};
    std::size_t count = 0;
    for (std::size_t k = LowBin; k <= HighBin; ++k) {
        if (average_[k] < average_[k - 1] || average_[k] < average_[k + 1]) continue;
        if (count == Candidates && average_[k] <= average_[peaks[count - 1]]) continue;
        std::size_t at = std::min(count, Candidates - 1);
        while (at > 0 && average_[peaks[at - 1]] < average_[k]) {
            peaks[at] = peaks[at - 1];
            --at;
        }
        peaks[at] = k;
        count = std::min(count + 1, Candidates);
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (ProminenceDb(peaks[i]) >= StandingDb()) return peaks[i];
    }
    return PeakBetween(LowBin, HighBin);
}

ToneChange PitchTracker::Follow(std::size_t peak) {
    const bool peakStandsOut = ProminenceDb(peak) >= StandingDb();
    if (!estimate_.Found) {
        if (!peakStandsOut) return ToneChange::None;
        estimate_.Found = true;
        estimate_.ToneHz = PeakHz(peak);
        return ToneChange::NewSignal;
    }
    const auto bin = static_cast<std::size_t>(std::lround(estimate_.ToneHz / BinHz));
    const std::size_t local = PeakBetween(bin - DriftBins, bin + DriftBins);

    if (peakStandsOut && Distance(peak, local) > DriftBins + 1 &&
        average_[peak] > ChallengeRatio * average_[local]) {
        challengerHops_ = Distance(peak, challenger_) <= 2 ? challengerHops_ + 1 : 1;
        challenger_ = peak;
        if (challengerHops_ >= ChallengeHops) {
            challengerHops_ = 0;
            estimate_.ToneHz = PeakHz(peak);
            return ToneChange::NewSignal;
        }
    } else {
        challengerHops_ = 0;
    }

    if (ProminenceDb(local) < PresentDb) return ToneChange::None;
    const double drifted = estimate_.ToneHz + 0.5 * (PeakHz(local) - estimate_.ToneHz);
    if (drifted == estimate_.ToneHz) return ToneChange::None;
    estimate_.ToneHz = drifted;
    return ToneChange::Drifted;
}

double PitchTracker::StandingDb() const {
    return heardAverages_ < EvenAverages ? YoungPresentDb : PresentDb;
}

double PitchTracker::MedianOf(std::size_t count) {
    return Median(std::span(sorted_).first(count));
}

double PitchTracker::NoiseNear(std::size_t bin) {
    for (std::size_t i = 0; i < knownNoiseCount_; ++i) {
        if (knownNoiseBins_[i] == bin) return knownNoise_[i];
    }
    const double noise = MeasureNoiseNear(bin);
    if (knownNoiseCount_ < KnownNoiseSlots) {
        knownNoiseBins_[knownNoiseCount_] = bin;
        knownNoise_[knownNoiseCount_++] = noise;
    }
    return noise;
}

double PitchTracker::MeasureNoiseNear(std::size_t bin) {
    double floor = 0.0;
    for (const int side : {-1, 1}) {
        std::size_t count = 0;
        for (std::size_t offset = NoiseNearFrom; offset <= NoiseNearTo; ++offset) {
            if (side < 0 ? bin >= offset : bin + offset < PowerSpectrum::BinCount) {
                sorted_[count++] = average_[side < 0 ? bin - offset : bin + offset];
            }
        }
        if (count >= LeastSideBins) floor = std::max(floor, MedianOf(count));
    }
    return floor / AveragedMedianShare;
}

double PitchTracker::NowProminenceDb(std::size_t bin) {
    if (!(power_[bin] > 0.0)) return 0.0;
    return 10.0 * std::log10(power_[bin] / std::max(NoiseNear(bin), 1e-12));
}

void PitchTracker::UpdatePresence(double prominenceDb, double nowDb) {
    estimate_.ProminenceDb = prominenceDb;
    silentHops_ = nowDb < GoneDb ? std::min(silentHops_ + 1, SilentHops) : 0;
    if (prominenceDb >= PresentDb && silentHops_ < SilentHops) {
        estimate_.Present = true;
        quietHops_ = 0;
    } else if ((prominenceDb < GoneDb && ++quietHops_ >= HangHops) || silentHops_ >= SilentHops) {
        estimate_.Present = false;
    }
}

}  // namespace keylark::adaptive
