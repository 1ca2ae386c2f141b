// The keyed signal's amplitude and the noise's power in one tick, which the
// key search weighs each tick's mix against. The noise power comes from the
// spectrum beside the tone; the amplitude is learnt from the envelope of a
// moving average about 0.6 of a dot long, from the values that stand nearer
// a mark than the noise, so that it follows a fade or a receiver's AGC within
// a few marks and never needs a threshold set. The ticks are handed on
// LookAheadTicks late: a first mark's level is known before it is weighed.
#pragma once

#include <array>
#include <complex>
#include <cstddef>

namespace keylark::adaptive {

class SignalLevel {
  public:
    static constexpr std::size_t LookAheadTicks = 128;
    static constexpr int MaxAverageTicks = 128;

    // A new signal: its level is learnt afresh.
    void Reset();
    // The mean power of one tick's noise.
    void SetTickNoisePower(double power) { tickNoise_ = power; }
    void SetAverageTicks(int ticks);
    int AverageTicks() const { return averageTicks_; }

    // The power of the marks as the key search decided them, over the
    // power they were weighed with: the envelope's values nearer a mark
    // than the noise stand, in weak signals, above the mark's own level, by
    // as much as this tells.
    void Calibrate(double share);

    // Takes the newest tick of the baseband; gives the one LookAheadTicks older.
    // Unheeded, the tick's average teaches the level nothing (a carrier
    // sweeping through it).
    std::complex<double> Push(std::complex<double> tick, bool heeded = true);

    // A mark's amplitude in one tick.
    double Amplitude() const;
    double TickNoisePower() const;
    // Through the average, at the tick handed on: its envelope, and the
    // envelope at which key-down and key-up are about as likely.
    double Envelope() const { return envelope_; }
    double Threshold() const;
    // The signal's power over the noise's through the average, in dB; 0
    // before any signal.
    double SignalOverNoiseDb() const;
    // The same, averaged over about a second, and set by the first
    // calibration: steady enough to tell whether the marks are clear.
    double ClarityDb() const { return clarityDb_; }

  private:
    static constexpr std::size_t RingTicks = 512;
    static_assert(LookAheadTicks + MaxAverageTicks < RingTicks);

    double AveragedNoise() const;
    void Learn(double envelope);
    void FallToRise();
    void Resum();

    double tickNoise_ = 0.0;
    double signalPower_ = 0.0;  // a mark's amplitude squared, noise taken out
    int markTicks_ = 0;  // values taken as a mark's since the level was forgotten
    int riseTicks_ = 0;  // a rise under half the level, so far
    double risePeak_ = 0.0;
    bool afterMark_ = false;  // still on the falling ramp of a mark
    int averageTicks_ = 24;
    double calibration_ = 1.0;  // the marks' power over the learnt one
    bool calibrated_ = false;
    double clarityDb_ = 0.0;

    std::array<std::complex<double>, RingTicks> ticks_{};
    std::size_t newest_ = 0;
    int sinceResum_ = 0;
    std::complex<double> newestSum_{};   // the average ending at the newest tick
    std::complex<double> weighedSum_{};  // and at the one handed on
    double envelope_ = 0.0;
};

}  // namespace keylark::adaptive
