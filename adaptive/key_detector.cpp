#include "key_detector.h"

#include <algorithm>
#include <cmath>

#include "baseband.h"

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
// more than twice as strong, and nearly all the way if it is weaker: a fast
// fade takes the marks under the threshold within a few, and a mark lost
// there teaches nothing. A mark's own level counts from this many ticks of
// its flat top.
constexpr double SignalWeight = 0.5;
constexpr double WeakerSignalWeight = 0.9;
constexpr int MarkLevelTicks = 4;
// In a long gap the signal level sinks 4 dB a second, down to three times the
// noise, so that a signal fading fast is not lost below the threshold.
constexpr int SinkAfterTicks = 300;
constexpr double SinkPerTick = 0.99954;
constexpr double LeastSignalOverNoise = 3.0;
// The marks' own levels over the noise, averaged in dB over about ten
// marks from the first one's; without noise to measure, this.
constexpr double ClarityWeight = 0.1;
constexpr double ClearestDb = 100.0;

}  // namespace

void KeyDetector::Reset() {
    keyDown_ = false;
    primed_ = false;
    signal_ = 0.0;
    risingPeak_ = 0.0;
    ticksSinceEdge_ = 0;
    bumpTicks_ = 0;
    bumpPeak_ = 0.0;
    afterMark_ = false;
    marksOverNoiseDb_ = 0.0;
}

void KeyDetector::SetAverageTicks(int ticks) {
    // The undecided values and the one ahead must stay in the history.
    averageTicks_ = std::clamp(ticks, 1, static_cast<int>(HistoryCapacity) / 2);
    static_assert(HistoryCapacity / 2 >= Baseband::MaxAverageTicks);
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

void KeyDetector::Push(double envelope, bool onTone) {
    history_[pushed_ % HistoryCapacity] = envelope;
    onTone_[pushed_ % HistoryCapacity] = onTone;
    ++pushed_;
}

bool KeyDetector::DecideNext(bool hold, bool& keyDown) {
    // Only the first mark needs to be seen ahead; after it the decisions
    // catch up with the newest value.
    const auto lag = static_cast<std::uint64_t>(primed_ ? 0 : averageTicks_);
    if (pushed_ < decided_ + lag + 1) return false;
    const std::size_t now = decided_ % HistoryCapacity;
    const std::size_t later = (decided_ + lag) % HistoryCapacity;
    ++decided_;
    ++ticksSinceEdge_;
    keyDown = Decide(Amplitude(history_[now]), onTone_[now], Amplitude(history_[later]),
                     onTone_[later], hold);
    return true;
}

bool KeyDetector::Decide(double amplitude, bool onTone, double ahead, bool aheadOnTone,
                         bool hold) {
    // The first mark's level is its peak, seen ahead before the mark is decided.
    if (!primed_ && !hold && aheadOnTone &&
        ahead > std::max(FirstMarkOverNoise * NoiseLevel(), LeastSignal)) {
        risingPeak_ = std::max(risingPeak_, ahead);
    }
    const double level = primed_ ? signal_ : risingPeak_;
    if (keyDown_) {
        // A mark stronger than the level (a signal fading up) is let go
        // against its own flat top, else it would end late.
        const int flatSoFar = markTicks_ - leadTicks_;
        const double ownLevel = flatSoFar >= MarkLevelTicks ? markSum_ / flatSoFar : 0.0;
        if (amplitude < UpFraction * std::max(level, ownLevel)) {
            EndMark(hold);
        } else {
            AddToMark(amplitude);
        }
        return keyDown_;
    }
    if (primed_ && !hold && ticksSinceEdge_ > SinkAfterTicks) {
        signal_ = std::max(signal_ * SinkPerTick, LeastSignalOverNoise * NoiseLevel());
    }
    FollowFade(amplitude, onTone, hold);
    // Without a tone there is nothing to learn the signal level from.
    if (level > 0.0 && onTone && amplitude > DownFraction * level && (primed_ || !hold)) {
        bumpTicks_ = 0;
        bumpPeak_ = 0.0;
        keyDown_ = true;
        ticksSinceEdge_ = 0;
        markTicks_ = 0;
        markPeak_ = amplitude;
        markSum_ = 0.0;
        AddToMark(amplitude);
    }
    return keyDown_;
}

// A signal fading faster than the level sinks keys marks under the
// threshold: rises on the tone as long as half the averaging and as high as a
// first mark must be, though below the threshold, are taken as marks' levels.
// Noise alone seldom gets there (once in 20000 values).
void KeyDetector::FollowFade(double amplitude, bool onTone, bool hold) {
    const bool raised = onTone && amplitude > FirstMarkOverNoise * NoiseLevel();
    // The falling ramp of the mark before is no rise of its own.
    if (afterMark_) {
        afterMark_ = raised;
        return;
    }
    if (raised) {
        bumpTicks_ = std::min(bumpTicks_ + 1, averageTicks_);
        bumpPeak_ = std::max(bumpPeak_, amplitude);
        return;
    }
    if (primed_ && !hold && 2 * bumpTicks_ >= averageTicks_) {
        signal_ += SignalWeight * (bumpPeak_ - signal_);
        signal_ = std::max(signal_, LeastSignalOverNoise * NoiseLevel());
    }
    bumpTicks_ = 0;
    bumpPeak_ = 0.0;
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
    afterMark_ = true;
    ticksSinceEdge_ = 0;
    if (hold) return;
    if (!primed_ && 2 * markTicks_ < averageTicks_) {
        // A first mark shorter than half the averaging length is a noise peak.
        risingPeak_ = 0.0;
        return;
    }
    // The mark's level: the mean between its ramps, or its peak if it is too
    // short to have a flat top. The first mark's too: a receiver's AGC lets
    // the start of a mark after a gap through at the gain of the noise, and
    // that peak stands far above the mark.
    double level = markPeak_;
    const int flat = markTicks_ - leadTicks_ - tailTicks_;
    if (flat > 0) {
        double falling = 0.0;
        for (int i = 0; i < tailTicks_; ++i) falling += tail_[static_cast<std::size_t>(i)];
        level = (markSum_ - falling) / static_cast<double>(flat);
    }
    if (NoiseLevel() > 0.0 && level > 0.0) {
        const double db = 20.0 * std::log10(level / NoiseLevel());
        marksOverNoiseDb_ = primed_ ? marksOverNoiseDb_ + ClarityWeight * (db - marksOverNoiseDb_)
                                    : db;
    } else if (!primed_) {
        // Noise too weak to measure: the marks are clear.
        marksOverNoiseDb_ = ClearestDb;
    }
    if (!primed_ || level > 2.0 * signal_) {
        signal_ = level;
        primed_ = true;
    } else {
        signal_ += (level < signal_ ? WeakerSignalWeight : SignalWeight) * (level - signal_);
    }
    signal_ = std::max(signal_, LeastSignalOverNoise * NoiseLevel());
}

}  // namespace keylark::adaptive
