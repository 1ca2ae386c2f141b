// The waterfall of the band and what it says about each slice of it: the
// noise floor next to every bin, whether the bin is keyed (on well above that
// floor and off again, several times over the last second and a half), and the
// keyed peaks that may be signals. A steady carrier is never off, a sweep is
// on once, a passband of noise is not far enough above its own floor, a crash
// lights most of the band at once and is left out.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "skim/fft.h"

namespace keylark::skim {

// Where the survey's bins lie: bin i is at FirstHz + i * BinHz.
struct SurveyLayout {
    double FirstHz = 0.0;
    double BinHz = 0.0;
    std::size_t Count = 0;
    std::size_t Length = 0;  // the FFT's
};

// A keyed peak: where, and how strong over the floor next to it.
struct SignalPeak {
    std::size_t Bin = 0;
    double FrequencyHz = 0.0;  // refined between the bins
    double OverFloorDb = 0.0;
};

class BandSurvey {
  public:
    // Real input: 0 Hz to half the rate; I/Q: minus to plus half the rate.
    BandSurvey(int sampleRate, bool iq);
    static constexpr int HopsPerWindow = 4;

    const SurveyLayout& Layout() const { return layout_; }
    std::size_t HopSamples() const { return hop_; }

    // Takes samples; true when a hop has been analysed.
    bool Push(std::complex<float> sample);

    // After a hop: the keyed peaks found, strongest bins only.
    std::span<const SignalPeak> Peaks() const { return peaks_; }
    // The bin is on in the newest hop, or keyed over the last ones.
    bool OnNow(std::size_t bin) const { return (on_[bin] & 1U) != 0; }
    bool Keyed(std::size_t bin) const;
    // On by itself (not while a much stronger signal next to it is) three
    // times in the last half second: noise alone is that often on in one
    // bin-hop of 10^5.
    bool ActiveNow(std::size_t bin) const;
    // How many hops ago the bin's stretch of activity began: on by itself
    // then, and never off for 64 hops since (a slow signal takes the survey
    // longer than those to be sure of: Keyed looks back 1.37 s); -1 if it
    // has not been on by itself in the last 64.
    int FirstOnHopsAgo(std::size_t bin) const;
    // The noise power an input sample holds, near the bin.
    double NoisePowerNear(std::size_t bin) const;
    // The newest hop's power of each bin over its floor (for the waterfall).
    std::span<const float> Power() const { return power_; }
    std::span<const float> Floor() const { return floor_; }
    std::size_t BinOf(double frequencyHz) const;

  private:
    void Analyse();
    void UpdateFloor();
    void FindPeaks();
    double RefinedHz(std::size_t bin) const;
    bool Splatter(std::size_t bin) const;
    bool Masked(std::size_t bin) const;

    SurveyLayout layout_;
    bool iq_;
    std::size_t hop_;
    std::vector<float> window_;
    std::vector<std::complex<float>> ring_;  // the newest Length samples
    std::size_t written_ = 0;
    std::size_t sinceHop_ = 0;
    std::vector<std::complex<float>> spectrum_;
    ComplexFft fft_;
    std::vector<float> power_;    // this hop's, by bin
    std::vector<float> average_;  // smoothed over hops
    std::vector<float> peak_;     // the recent peak, falling slowly
    std::vector<float> floor_;
    std::vector<float> segmentMedians_;
    std::vector<float> scratch_;
    std::vector<std::uint64_t> on_, off_, own_;  // one bit a hop, newest lowest
    std::vector<int> stretchStartHop_;  // where each bin's stretch of own_ began
    std::vector<SignalPeak> peaks_;
    std::size_t lowBin_ = 0, highBin_ = 0;  // where signals are looked for
    std::size_t splatterBins_ = 0, ownLobeBins_ = 0;
    double windowSquares_ = 0.0;
    int hops_ = 0;
    // The times, in hops at this rate.
    float averageWeight_ = 0.0f, peakFall_ = 0.0f;
    int warmUpHops_ = 0, keyedOnHops_ = 0, keyedOffHops_ = 0;
    std::uint64_t keyedMask_ = 0, activeMask_ = 0;
    float leastFloor_ = 0.0f;
};

}  // namespace keylark::skim
