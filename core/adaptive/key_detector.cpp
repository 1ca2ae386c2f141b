#include "key_detector.h"

#include <algorithm>

namespace keylark::adaptive {

namespace {

// Hysteresis: key-down above 60 % of the way from the noise to the signal,
// key-up below 40 %. Symmetric about the middle, so the moving average's
// ramps leave a mark's length as it was keyed.
constexpr double DownFraction = 0.6;
constexpr double UpFraction = 0.4;
// Before the first mark: key-down at three times the noise, and above the
// last bits of the samples' rounding.
constexpr double FirstMarkOverNoise = 3.0;
constexpr double LeastSignal = 4.0;
// The noise floor averages about 200 ms of gap; the signal level moves half
// way to each mark's level, at once if it is more than twice as strong.
constexpr double NoiseWeight = 1.0 / 200.0;
constexpr double SignalWeight = 0.5;
// In a long gap the signal level sinks 4 dB a second, down to four times the
// noise, so that a signal fading fast is not lost below the threshold.
constexpr int SinkAfterTicks = 300;
constexpr double SinkPerTick = 0.99954;
constexpr double LeastSignalOverNoise = 4.0;

}  // namespace

void KeyDetector::Reset() {
    keyDown_ = false;
    primed_ = false;
    noise_ = 0.0;
    signal_ = 0.0;
    noiseSamples_ = 0;
    ticksSinceEdge_ = 0;
}

void KeyDetector::SetAverageTicks(int ticks) {
    averageTicks_ = std::clamp(ticks, 1, static_cast<int>(RecentCapacity));
    // A mark is taken down 60 % up the rising ramp and up 60 % down the
    // falling one: its flat top starts 40 % of the length after the one and
    // ends 60 % before the other.
    leadTicks_ = static_cast<int>((1.0 - DownFraction) * averageTicks_);
    tailTicks_ = static_cast<int>((1.0 - UpFraction) * averageTicks_);
    recentNext_ = 0;
    recentFilled_ = 0;
}

bool KeyDetector::Step(double envelope, bool hold) {
    ++ticksSinceEdge_;
    const std::size_t slot = recentNext_;
    const double delayed = recent_[slot];
    recent_[slot] = envelope;
    recentNext_ = (slot + 1) % static_cast<std::size_t>(averageTicks_);
    const bool delayedKnown = recentFilled_ >= averageTicks_;
    if (!delayedKnown) ++recentFilled_;
    if (keyDown_) {
        const double up = primed_ ? noise_ + UpFraction * (signal_ - noise_) : 0.5 * markPeak_;
        if (envelope < up) {
            EndMark(hold);
        } else {
            AddToMark(envelope);
        }
        return keyDown_;
    }

    // The noise is measured one averaging length late, so that neither the
    // last mark's falling ramp nor the next one's rising ramp is taken in.
    if (delayedKnown && ticksSinceEdge_ > tailTicks_ + averageTicks_) {
        // A running mean at first, so the floor is known within a few ticks.
        const double weight =
            noiseSamples_ < 200 ? 1.0 / static_cast<double>(++noiseSamples_) : NoiseWeight;
        noise_ += weight * (delayed - noise_);
    }
    if (primed_ && !hold && ticksSinceEdge_ > SinkAfterTicks) {
        signal_ = std::max(signal_ * SinkPerTick, LeastSignalOverNoise * noise_);
    }
    const double down = primed_ ? noise_ + DownFraction * (signal_ - noise_)
                                : std::max(FirstMarkOverNoise * noise_, LeastSignal);
    // Without a tone there is nothing to learn the signal level from.
    if (envelope > down && (primed_ || !hold)) {
        keyDown_ = true;
        ticksSinceEdge_ = 0;
        markTicks_ = 0;
        markPeak_ = envelope;
        markSum_ = 0.0;
        AddToMark(envelope);
    }
    return keyDown_;
}

void KeyDetector::AddToMark(double envelope) {
    markPeak_ = std::max(markPeak_, envelope);
    const int index = markTicks_++;
    if (index < leadTicks_) return;
    markSum_ += envelope;
    if (tailTicks_ > 0) tail_[static_cast<std::size_t>(index % tailTicks_)] = envelope;
}

void KeyDetector::EndMark(bool hold) {
    keyDown_ = false;
    ticksSinceEdge_ = 0;
    if (hold) return;
    // The mark's level: the mean between its ramps, or its peak if it is
    // too short to have a flat top.
    double level = markPeak_;
    const int flat = markTicks_ - leadTicks_ - tailTicks_;
    if (flat > 0) {
        double falling = 0.0;
        for (int i = 0; i < tailTicks_; ++i) falling += tail_[static_cast<std::size_t>(i)];
        level = (markSum_ - falling) / static_cast<double>(flat);
    }
    if (!primed_ || level > 2.0 * signal_) {
        signal_ = level;
        primed_ = true;
    } else {
        signal_ += SignalWeight * (level - signal_);
    }
    signal_ = std::max(signal_, LeastSignalOverNoise * noise_);
}

}  // namespace keylark::adaptive
