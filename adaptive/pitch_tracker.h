// Finds the keyed tone between 150 and 2500 Hz from averaged spectra of the
// newest half second, holds on to it, follows its slow drift, moves to a
// clearly stronger signal, and says whether a tone is there at all. A tone is
// judged against the noise beside it, never against the whole band: behind a
// receiver's narrow filter the passband's noise stands far above the band's
// median, but not above its own neighbours.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "fft_power.h"

namespace keylark::adaptive {

inline constexpr double LowestToneHz = 150.0;
inline constexpr double HighestToneHz = 2500.0;

struct ToneEstimate {
    bool Found = false;  // a tone has been locked on since the start
    double ToneHz = 0.0;
    // The tone's averaged bin over the noise beside it.
    double ProminenceDb = 0.0;
    // A tone stands out now; it stays set a little while after it goes.
    bool Present = false;
    // The noise near the tone: the mean power of one spectrum bin.
    double NoiseBinPower = 0.0;
};

enum class ToneChange {
    None,
    Drifted,    // the same signal, a little higher or lower
    NewSignal,  // the first lock, or a move to another signal
};

class PitchTracker {
  public:
    // With a fixed tone the search is skipped and only its presence measured.
    explicit PitchTracker(std::optional<double> fixedToneHz);

    // One spectrum over the newest PowerSpectrum::WindowLength samples, from
    // a ring in two pieces, oldest first.
    ToneChange Analyse(std::span<const std::int16_t> older, std::span<const std::int16_t> newer);

    const ToneEstimate& Estimate() const { return estimate_; }

  private:
    double ProminenceDb(std::size_t bin);
    // The mean power of a noise bin beside the bin: the higher of the two
    // sides' medians, so that a filter's edge on one side does not count.
    // The search asks about the same few bins again and again, and the
    // average stays as it is until the next spectrum: each bin's is measured
    // once a spectrum.
    double NoiseNear(std::size_t bin);
    double MeasureNoiseNear(std::size_t bin);
    // The median of the first count values in sorted_, which it reorders.
    double MedianOf(std::size_t count);
    // The bin's frequency refined from its neighbours.
    double PeakHz(std::size_t bin) const;
    std::size_t PeakBetween(std::size_t from, std::size_t to) const;
    // The strongest of the band's peaks that stands out from the noise
    // beside it; the strongest of all if none does.
    std::size_t StrongestStandingPeak();
    // How far over the noise beside it a peak must stand to be a signal: the
    // further, the fewer spectra with sound the average holds.
    double StandingDb() const;
    ToneChange Follow(std::size_t peak);
    // The newest spectrum's bin over the noise beside it in the average.
    double NowProminenceDb(std::size_t bin);
    void UpdatePresence(double prominenceDb, double nowDb);

    PowerSpectrum spectrum_;
    std::vector<double> power_;    // PowerSpectrum::BinCount
    std::vector<double> average_;  // PowerSpectrum::BinCount
    std::vector<double> sorted_;   // scratch for the median
    // The bins whose noise is known for the present average, and that noise.
    static constexpr std::size_t KnownNoiseSlots = 16;
    std::array<std::size_t, KnownNoiseSlots> knownNoiseBins_{};
    std::array<double, KnownNoiseSlots> knownNoise_{};
    std::size_t knownNoiseCount_ = 0;
    int analyses_ = 0;  // counted up to the first that may find a tone
    int heardAverages_ = 0;  // spectra with sound averaged since the start or since silence
    bool fixed_ = false;
    std::size_t challenger_ = 0;  // bin of a stronger signal elsewhere
    int challengerHops_ = 0;
    int quietHops_ = 0;
    int silentHops_ = 0;  // newest spectra in a row without the tone
    ToneEstimate estimate_;
};

}  // namespace keylark::adaptive
