// What a receiver does to the audio between the antenna and the decoder:
// static crashes picked up with the signal, the IF filter, AGC, a carrier
// tuned across the band and a web receiver's squelch letting noise through.
// One sample at a time with fixed state, so it serves a streaming generator,
// and the same on every platform for the same options and seed.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "signal/gaussian_noise.h"

namespace keylark {

// A Butterworth band-pass, flat across the width and falling at 6 dB an
// octave per pole beyond it, like a receiver's crystal or DSP CW filter.
struct IfFilterOptions {
    double CentreHz = 700.0;
    double WidthHz = 500.0;  // between the -3 dB points
    int Poles = 8;           // even, 2 to 12
};

// Gain from the filtered level: it falls within the attack as a signal
// comes up, holds for the hang after it goes, then rises with the decay's
// time constant until the noise itself holds it (or the gain reaches its
// limit). The tone's own peak is the level it keeps.
struct AgcOptions {
    double AttackMs = 2.0;
    double HangMs = 100.0;
    double DecayMs = 200.0;
    double MaxGainDb = 60.0;
};

// Decaying wideband impulses at random moments, each its own height up to
// the level and its own decay of 2 to 20 ms, added at the antenna.
struct CrashOptions {
    double PerMinute = 10.0;
    double LevelDb = 20.0;  // the loudest crash's peak deviation over the tone's peak
};

// Someone tuning across: a steady carrier whose pitch moves from one
// frequency to the other, starting at a moment and again every period.
struct SweepOptions {
    double StartSeconds = 2.0;
    double Seconds = 3.0;
    double FromHz = 300.0, ToHz = 1300.0;
    double LevelDb = 0.0;       // the carrier's peak over the tone's peak
    double EverySeconds = 0.0;  // 0: once
};

// A web receiver's squelch opening and closing on wideband noise: bursts on
// and off for random times of half to one and a half times their means, in
// the receiver's output (after the filter and the AGC).
struct BurstOptions {
    double OnSeconds = 1.0, OffSeconds = 5.0;
    double SnrDb = 0.0;  // the tone's power over the burst's power in a 500 Hz band
};

struct ReceiverOptions {
    std::optional<IfFilterOptions> IfFilter;
    std::optional<AgcOptions> Agc;
    std::optional<CrashOptions> Crashes;
    std::optional<SweepOptions> Sweep;
    std::optional<BurstOptions> Bursts;

    bool Any() const { return IfFilter || Agc || Crashes || Sweep || Bursts; }
};

// Why the options cannot be used at this rate ("" if they can): every
// figure finite and in its range, the filter's band inside the audio.
const char* ReceiverOptionsFault(const ReceiverOptions& options, std::int32_t sampleRate);

class ReceiverModel {
  public:
    // tonePeak: the keyed tone's peak at the antenna, the level every other
    // figure is relative to. Throws std::invalid_argument for options that
    // ReceiverOptionsFault refuses.
    ReceiverModel(const ReceiverOptions& options, double tonePeak, std::int32_t sampleRate,
                  std::uint32_t seed);

    // The receiver's output for the next sample at the antenna.
    double Process(double antenna);

  private:
    struct Biquad {
        double B0 = 0, B2 = 0, A1 = 0, A2 = 0;  // B1 is 0 for a band-pass section
        double S1 = 0, S2 = 0;
        double Process(double x);
    };
    static constexpr int MaxSections = 6;

    double Crash();
    double SweepTone();
    double Burst();
    double Filter(double x);
    double Agc(double x);
    // Samples of a random duration between half and one and a half times the mean.
    double RandomSpan(double meanSeconds);

    ReceiverOptions options_;
    double tonePeak_;
    double rate_;
    std::uint64_t n_ = 0;  // samples so far

    std::array<Biquad, MaxSections> sections_{};
    int sectionCount_ = 0;

    double attack_ = 0, decay_ = 0, minLevel_ = 0;
    double hangSamples_ = 0;
    double level_ = 0, hangLeft_ = 0;

    GaussianNoise crashNoise_;
    double nextCrash_ = 0, crashDeviation_ = 0, crashFade_ = 0;

    double sweepPhase_ = 0, sweepAmplitude_ = 0;

    GaussianNoise burstNoise_;
    double burstDeviation_ = 0, burstSwitch_ = 0;
    bool burstOn_ = false;
};

}  // namespace keylark
