// Key-down and key-up from the envelope: a noise floor and a signal level
// tracked from the decisions themselves, and a threshold with hysteresis
// between them.
#pragma once

#include <array>
#include <cstddef>

namespace keylark::adaptive {

class KeyDetector {
  public:
    // Forgets both levels: a new signal is being listened to.
    void Reset();
    // The baseband's averaging length: the envelope takes this long to rise.
    void SetAverageTicks(int ticks);

    // One envelope value per tick; true while the key is down. While held
    // (no tone present) the signal level is kept for the signal's return.
    bool Step(double envelope, bool hold);

    double SignalLevel() const { return signal_; }
    double NoiseLevel() const { return noise_; }

  private:
    void AddToMark(double envelope);
    void EndMark(bool hold);

    static constexpr std::size_t RecentCapacity = 128;

    bool keyDown_ = false;
    bool primed_ = false;  // a first mark has set the signal level
    double noise_ = 0.0;
    double signal_ = 0.0;
    int noiseSamples_ = 0;
    int ticksSinceEdge_ = 0;
    int averageTicks_ = 16;
    int leadTicks_ = 6;  // the ramps within a mark, as decided
    int tailTicks_ = 9;
    std::array<double, RecentCapacity> recent_{};  // the last averageTicks_ envelope values
    std::size_t recentNext_ = 0;
    int recentFilled_ = 0;

    // The current mark: its peak, and its sum without the rising ramp; the
    // newest tailTicks_ values are kept so the falling ramp can be taken out.
    int markTicks_ = 0;
    double markPeak_ = 0.0;
    double markSum_ = 0.0;
    std::array<double, RecentCapacity> tail_{};
};

}  // namespace keylark::adaptive
