// Key-down and key-up from the envelope: thresholds with hysteresis at
// fractions of the signal level, on the envelope with the noise power taken
// out. The signal level is learnt from the marks, and from rises under the
// threshold in a fade; the noise power comes from the spectrum. A mark starts
// only where the baseband is on the tone. Until the first mark has set the
// level, decisions are made one averaging length behind the newest value, so
// that its rise is seen before it is decided.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace keylark::adaptive {

class KeyDetector {
  public:
    // Forgets the signal level: a new signal is being listened to.
    void Reset();
    // The baseband's averaging length: the envelope takes this long to rise,
    // and the decisions lag the newest value by as much.
    void SetAverageTicks(int ticks);
    // The mean square envelope of the noise alone.
    void SetNoisePower(double power) { noisePower_ = power; }

    // Takes the newest envelope value, and whether the signal in it is on
    // the tone (a mark starts only where it is).
    void Push(double envelope, bool onTone = true);
    // Decides the oldest value not yet decided, once the newest is far
    // enough ahead of it; false if there is none. When the look-ahead
    // changes there are none for a while, or several at once, so that every
    // value is decided exactly once. While held (no tone present) the signal
    // level is kept for the signal's return.
    bool DecideNext(bool hold, bool& keyDown);

    double SignalLevel() const { return signal_; }
    // The recent marks' own levels over the noise's RMS, averaged in dB; 0
    // before the first mark.
    double MarksOverNoiseDb() const { return marksOverNoiseDb_; }
    bool Primed() const { return primed_; }
    double NoiseLevel() const;

  private:
    static constexpr std::size_t HistoryCapacity = 256;

    double Amplitude(double envelope) const;
    bool Decide(double amplitude, bool onTone, double ahead, bool aheadOnTone, bool hold);
    void FollowFade(double amplitude, bool onTone, bool hold);
    void AddToMark(double amplitude);
    void EndMark(bool hold);

    bool keyDown_ = false;
    bool primed_ = false;  // a first mark has set the signal level
    double noisePower_ = 0.0;
    double signal_ = 0.0;  // a mark's amplitude, noise taken out
    double marksOverNoiseDb_ = 0.0;
    // Before the first mark: the peak of a rise seen ahead of the decisions.
    double risingPeak_ = 0.0;
    int ticksSinceEdge_ = 0;
    // A rise in a gap that stays under the threshold: its length and peak.
    int bumpTicks_ = 0;
    double bumpPeak_ = 0.0;
    bool afterMark_ = false;  // still on the falling ramp of the last mark
    int averageTicks_ = 16;
    int lagTicks_ = 0;   // how far the decisions are behind, moving to averageTicks_
    int leadTicks_ = 6;  // the ramps within a mark, as decided
    int tailTicks_ = 9;
    std::array<double, HistoryCapacity> history_{};  // the newest envelope values
    std::array<bool, HistoryCapacity> onTone_{};
    std::uint64_t pushed_ = 0;                       // values taken
    std::uint64_t decided_ = 0;                      // values decided

    // The current mark: its peak, and its sum without the rising ramp; the
    // newest tailTicks_ values are kept so the falling ramp can be taken out.
    int markTicks_ = 0;
    double markPeak_ = 0.0;
    double markSum_ = 0.0;
    std::array<double, HistoryCapacity> tail_{};
};

}  // namespace keylark::adaptive
