#include "key_detector.h"

#include <algorithm>
#include <cmath>

namespace keylark::adaptive {

namespace {

// Hysteresis: key-down above 60 % of the signal's amplitude, key-up below
// 40 %. Symmetric about the middle, and with the noise power taken out of the
// envelope first, so the moving average's ramps leave a mark as long as it
// was keyed at any S/N.
constexpr double DownFraction = 0.6;
constexpr double UpFraction = 0.4;
// The first mark: a rise to three times the noise's RMS (noise alone gets
// there once in 20000 values), and above the last bits of the samples' rounding.
constexpr double FirstMarkOverNoise = 3.0;
constexpr double LeastSignal = 4.0;
// The signal level moves half way to each mark's level, at once if it is
// more than twice as strong.
constexpr double SignalWeight = 0.5;
// In a long gap the signal level sinks 4 dB a second, down to three times the
// noise, so that a signal fading fast is not lost below the threshold.
constexpr int SinkAfterTicks = 300;
constexpr double SinkPerTick = 0.99954;
constexpr double LeastSignalOverNoise = 3.0;

}  // namespace

void KeyDetector::Reset() {
    keyDown_ = false;
    primed_ = false;
    signal_ = 0.0;
    risingPeak_ = 0.0;
    ticksSinceEdge_ = 0;
}

void KeyDetector::SetAverageTicks(int ticks) {
    averageTicks_ = std::clamp(ticks, 1, static_cast<int>(HistoryCapacity) - 1);
    // A mark is taken down 60 % up the rising ramp and up 60 % down the
    // falling one: its flat top starts 40 % of the length after the one and
    // ends 60 % before the other.
    leadTicks_ = static_cast<int>((1.0 - DownFraction) * averageTicks_);
    tailTicks_ = static_cast<int>((1.0 - UpFraction) * averageTicks_);
}

double KeyDetector::NoiseLevel() const {
    return std::sqrt(noisePower_);
}

double KeyDetector::Amplitude(double envelope) const {
    return std::sqrt(std::max(envelope * envelope - noisePower_, 0.0));
}

bool KeyDetector::Step(double envelope, bool hold) {
    newest_ = (newest_ + 1) % HistoryCapacity;
    history_[newest_] = envelope;
    ++ticksSinceEdge_;
    // A longer averaging length is taken on by deciding nothing new for a
    // tick at a time, a shorter one by passing over values: no value is
    // decided twice.
    if (lagTicks_ < averageTicks_) {
        ++lagTicks_;
        return keyDown_;
    }
    if (lagTicks_ > averageTicks_) --lagTicks_;
    const double amplitude =
        Amplitude(history_[(newest_ + HistoryCapacity - static_cast<std::size_t>(lagTicks_)) %
                           HistoryCapacity]);

    // The first mark's level is its peak, seen ahead before the mark is decided.
    if (!primed_ && !hold) {
        const double ahead = Amplitude(envelope);
        if (ahead > std::max(FirstMarkOverNoise * NoiseLevel(), LeastSignal)) {
            risingPeak_ = std::max(risingPeak_, ahead);
        }
    }
    const double level = primed_ ? signal_ : risingPeak_;
    if (keyDown_) {
        if (amplitude < UpFraction * level) {
            EndMark(hold);
        } else {
            AddToMark(amplitude);
        }
        return keyDown_;
    }
    if (primed_ && !hold && ticksSinceEdge_ > SinkAfterTicks) {
        signal_ = std::max(signal_ * SinkPerTick, LeastSignalOverNoise * NoiseLevel());
    }
    // Without a tone there is nothing to learn the signal level from.
    if (level > 0.0 && amplitude > DownFraction * level && (primed_ || !hold)) {
        keyDown_ = true;
        ticksSinceEdge_ = 0;
        markTicks_ = 0;
        markPeak_ = amplitude;
        markSum_ = 0.0;
        AddToMark(amplitude);
    }
    return keyDown_;
}

void KeyDetector::AddToMark(double amplitude) {
    markPeak_ = std::max(markPeak_, amplitude);
    const int index = markTicks_++;
    if (index < leadTicks_) return;
    markSum_ += amplitude;
    if (tailTicks_ > 0) tail_[static_cast<std::size_t>(index % tailTicks_)] = amplitude;
}

void KeyDetector::EndMark(bool hold) {
    keyDown_ = false;
    ticksSinceEdge_ = 0;
    if (hold) return;
    if (!primed_ && 2 * markTicks_ < averageTicks_) {
        // A first mark shorter than half the averaging length is a noise peak.
        risingPeak_ = 0.0;
        return;
    }
    // The mark's level: the mean between its ramps, or its peak if it is
    // too short to have a flat top or was taken down before the level was known.
    double level = markPeak_;
    const int flat = markTicks_ - leadTicks_ - tailTicks_;
    if (primed_ && flat > 0) {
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
    signal_ = std::max(signal_, LeastSignalOverNoise * NoiseLevel());
}

}  // namespace keylark::adaptive
