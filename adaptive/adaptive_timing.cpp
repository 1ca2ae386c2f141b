#include "adaptive_timing.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "log_split.h"

namespace keylark::adaptive {

namespace {

// Dots and dashes: the recent marks split in two groups at least this far
// apart, with two of each.
constexpr double MarkSplitRatio = 1.8;
// A wider split of the first marks is noise among them; no dash, however
// heavy the hand, is longer than this many dots.
constexpr double MostDashRatio = 5.0;
constexpr double LongestDashDots = 4.5;
// Held gaps tell the dot only if element gaps and longer ones are this far
// apart (3 to 1), not character gaps from word gaps (7 to 3).
constexpr double HeldGapSplitRatio = 2.5;
// Character gaps from word gaps, both in dots: standard 3 and 7, wider with
// Farnsworth spacing in the same proportion. With too few long gaps to split,
// or all of one kind, the word gap is taken 1.6 times their length and at
// least 5 dots. A gap twice as long as a word gap is a pause.
constexpr double WordSplitRatio = 1.6;
constexpr double CharacterGapDots = 2.0;
constexpr double DefaultWordGapDots = 5.0;
constexpr double SingleGroupWordFactor = 1.6;
constexpr double PauseWordGaps = 2.0;
constexpr double LeastWordGapDots = 4.0;
constexpr double MostWordGapDots = 20.0;
constexpr double LongestLearntGapDots = 25.0;  // longer is a pause, not spacing
// A change of key shorter than this is a flicker within the run.
constexpr double GlitchDots = 0.4;
constexpr double UnknownGlitchTicks = 10.0;
// A mark this long is a carrier or a buzz, never an element.
constexpr double CarrierDots = 10.0;
constexpr double UnknownCarrierTicks = 1500.0;
// Fewer marks than this, held until a pause, are not a transmission: a noise
// peak or two, or a carrier tuned across.
constexpr std::size_t LeastHeldMarks = 3;
// Held runs are decoded at the latest after a pause or a span of this many ticks.
constexpr double PauseTicks = 2000.0;
constexpr std::int64_t HeldSpanTicks = 3000;
// Element gaps tell the kind of a run of marks all of one kind from this many gaps on.
constexpr std::size_t KnownGaps = 4;
// The most the dot moves at one mark.
constexpr double LeastDotStep = 0.6;
constexpr double MostDotStep = 1.7;
// Dots of 4 to 100 WPM; 20 WPM to begin with.
constexpr double LeastDotTicks = 12.0;
constexpr double StartDotTicks = 60.0;
constexpr double MostDotTicks = 300.0;

}  // namespace

void AdaptiveTiming::Reset() {
    pattern_ = {};
    known_ = false;
    dashRatio_ = 3.0;
    wordGapDots_ = DefaultWordGapDots;
    marks_ = {};
    gaps_ = {};
    joinedMarks_ = 0;
    longGaps_ = {};
    SetDot(StartDotTicks);
    heldCount_ = 0;
    afterPause_ = false;
}

void AdaptiveTiming::Step(bool keyDown) {
    ++tick_;
    if (keyDown == down_) {
        flipStart_ = -1;
    } else {
        if (flipStart_ < 0) flipStart_ = tick_;
        if (static_cast<double>(tick_ - flipStart_ + 1) >= GlitchTicks()) Confirm();
    }
    if (!down_) CheckGap(static_cast<double>(tick_ - runStart_ + 1));
}

void AdaptiveTiming::EndOfSignal() {
    if (down_) {
        const std::int64_t end = flipStart_ >= 0 ? flipStart_ : tick_ + 1;
        down_ = false;
        MarkEnded(static_cast<double>(end - runStart_));
    }
    flipStart_ = -1;
    runStart_ = tick_ + 1;
    gapFollowsMark_ = false;
    if (afterPause_) heldCount_ = 0;  // too few marks to be sending
    if (!known_ && heldCount_ > 0) TryResolve(true);
    if (pattern_.Length > 0) PrintCharacter();
    if (wordOpen_) PrintWordEnd();
}

void AdaptiveTiming::Confirm() {
    const double ticks = static_cast<double>(flipStart_ - runStart_);
    const bool markEnded = down_;
    down_ = !down_;
    runStart_ = flipStart_;
    flipStart_ = -1;
    if (markEnded) {
        MarkEnded(ticks);
    } else {
        GapEnded(ticks);
    }
}

void AdaptiveTiming::MarkEnded(double ticks) {
    if (ticks > CarrierTicks()) {
        // Whatever a carrier interrupted is not a character.
        pattern_ = {};
        heldCount_ = 0;
        gapFollowsMark_ = false;
        if (wordOpen_) PrintWordEnd();
        return;
    }
    gapFollowsMark_ = true;
    if (afterPause_) {
        HoldAfterPause({true, ticks});
        return;
    }
    if (known_) {
        // Longer than any dash: marks run together, by noise or because the
        // sending has sped up; read as a dash but not learnt from, and the
        // filter is narrowed. If they stay as long behind the narrowed filter,
        // the sending has slowed down: they are learnt.
        if (ticks > LongestDashDots * unitTicks_ && !MarksJoining()) {
            ++joinedMarks_;
        } else {
            joinedMarks_ = std::max(0, joinedMarks_ - 1);
            LearnMark(ticks);
        }
        AddElement(ticks);
        return;
    }
    if (heldCount_ == 0) heldSince_ = tick_;
    held_[heldCount_++] = {true, ticks};
    TryResolve(heldCount_ == HeldCapacity || tick_ - heldSince_ > HeldSpanTicks);
}

void AdaptiveTiming::GapEnded(double ticks) {
    if (!gapFollowsMark_) return;
    if (afterPause_) {
        // The pause itself is no spacing to learn from.
        if (heldCount_ > 0) HoldAfterPause({false, ticks});
        return;
    }
    if (known_) {
        LearnGap(ticks);
        if (wordOpen_ && ticks > wordGapDots_ * unitTicks_) PrintWordEnd();
        return;
    }
    held_[heldCount_++] = {false, ticks};
    if (heldCount_ == HeldCapacity) TryResolve(true);
}

void AdaptiveTiming::CheckGap(double ticks) {
    if (!known_) {
        if (heldCount_ == 0) return;
        if (ticks < PauseTicks && tick_ - heldSince_ <= HeldSpanTicks) return;
        TryResolve(true);
    }
    if (pattern_.Length > 0 && ticks > CharacterGapTicks()) PrintCharacter();
    // A word end shows only with the next character, so it is decided when
    // the gap is over and has been learnt from; a pause ends the word at once.
    if (ticks <= PauseWordGaps * wordGapDots_ * unitTicks_) return;
    if (wordOpen_) PrintWordEnd();
    // After a pause, the first marks are held until there are enough of them
    // to be sending: a lone click or a receiver's noise as it opens is not.
    if (afterPause_) heldCount_ = 0;
    afterPause_ = true;
}

void AdaptiveTiming::HoldAfterPause(Run run) {
    held_[heldCount_++] = run;
    std::size_t marks = 0;
    for (std::size_t i = 0; i < heldCount_; ++i) marks += held_[i].IsMark ? 1 : 0;
    if (marks < LeastHeldMarks && heldCount_ < HeldCapacity) return;
    afterPause_ = false;
    Replay();
}

// The first speed: from a dot and a dash among the held marks, else from
// element gaps among the held gaps, else (forced) from the shorter of the
// marks and the gaps; too few marks, forced, are dropped.
void AdaptiveTiming::TryResolve(bool force) {
    std::array<double, HeldCapacity> marks{}, gaps{};
    std::size_t markCount = 0, gapCount = 0;
    for (std::size_t i = 0; i < heldCount_; ++i) {
        (held_[i].IsMark ? marks[markCount++] : gaps[gapCount++]) = held_[i].Ticks;
    }
    if (force && markCount < LeastHeldMarks) {
        heldCount_ = 0;
        return;
    }
    const std::span<const double> heldMarks(marks.data(), markCount);
    const std::span<const double> heldGaps(gaps.data(), gapCount);
    const LogSplit m = SplitInTwo(heldMarks);
    const LogSplit g = SplitInTwo(heldGaps);
    // A dot fits when every held mark is a dot or a dash of it and no gap is
    // shorter than half of it; noise splitting a mark or joining two does not.
    auto fits = [&](double dot) {
        const auto within = [&](double v) { return v >= 0.5 * dot && v <= LongestDashDots * dot; };
        return std::all_of(heldMarks.begin(), heldMarks.end(), within) &&
               std::all_of(heldGaps.begin(), heldGaps.end(),
                           [&](double v) { return v >= 0.5 * dot; });
    };
    double dot = 0.0;
    double ratio = dashRatio_;
    // The shorter marks are dots if there are two of them, or a gap as long
    // as one or as a character gap of three.
    const bool dotsShown =
        m.LowCount >= 2 || std::any_of(heldGaps.begin(), heldGaps.end(), [&](double v) {
            const double dots = v / m.Low;
            return (dots >= 0.5 && dots <= 2.0) || (dots >= 2.2 && dots <= 4.0);
        });
    if (markCount >= 2 && m.High >= MarkSplitRatio * m.Low && m.High <= MostDashRatio * m.Low &&
        dotsShown && fits(m.Low)) {
        dot = m.Low;
        ratio = m.High / m.Low;
    } else if (g.LowCount >= 2 && g.High >= HeldGapSplitRatio * g.Low && fits(g.Low)) {
        dot = g.Low;
    } else if (force) {
        dot = gapCount > 0 ? std::min(m.All, g.All) : m.All;
    } else {
        return;
    }
    known_ = true;
    SetDot(dot);
    dashRatio_ = std::clamp(ratio, 2.0, MostDashRatio);
    Replay();
}

// Held runs shorter than a flicker at the speed now known are taken into the
// run before them, with the run after.
void AdaptiveTiming::DropFlickers() {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < heldCount_; ++i) {
        const bool flicker = held_[i].Ticks < GlitchTicks() && i + 1 < heldCount_;
        if (flicker && kept > 0) {
            held_[kept - 1].Ticks += held_[i].Ticks + held_[i + 1].Ticks;
            ++i;
        } else if (!(flicker && kept == 0)) {
            held_[kept++] = held_[i];
        } else {
            ++i;  // a flicker first, with the gap after it: noise before the signal
        }
    }
    heldCount_ = kept;
}

void AdaptiveTiming::Replay() {
    DropFlickers();
    const std::size_t count = heldCount_;
    heldCount_ = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (held_[i].IsMark) LearnMark(held_[i].Ticks);
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (!held_[i].IsMark) LearnGap(held_[i].Ticks);
    }
    for (std::size_t i = 0; i < count; ++i) {
        const double ticks = held_[i].Ticks;
        if (held_[i].IsMark) {
            AddElement(ticks);
            continue;
        }
        if (pattern_.Length > 0 && ticks > CharacterGapTicks()) PrintCharacter();
        if (wordOpen_ && ticks > wordGapDots_ * unitTicks_) PrintWordEnd();
    }
}

void AdaptiveTiming::LearnMark(double ticks) {
    marks_.Push(ticks);
    const LogSplit s = SplitInTwo(marks_.All());
    double dot = 0.0;
    if (s.LowCount >= 2 && s.HighCount >= 2 && s.High >= MarkSplitRatio * s.Low) {
        dot = s.Low;
        dashRatio_ = std::clamp(s.High / s.Low, 2.0, MostDashRatio);
    } else {
        // All of one kind lately: follow that kind's length. Which kind the
        // element gaps tell, once there are enough of them: a wrong speed
        // would otherwise read every mark the way it expects.
        const double threshold =
            gaps_.Count >= KnownGaps ? CharacterGapDots * elementGapTicks_ : MarkThreshold();
        double dotLogs = 0.0, dashLogs = 0.0;
        int dots = 0, dashes = 0;
        for (const double v : marks_.All()) {
            if (v > threshold) {
                dashLogs += std::log(v);
                ++dashes;
            } else {
                dotLogs += std::log(v);
                ++dots;
            }
        }
        dot = dots > 0 ? std::exp(dotLogs / dots) : std::exp(dashLogs / dashes) / dashRatio_;
    }
    // Noise among the marks must not throw the speed far in one step; a real
    // change of speed is followed over a few marks.
    SetDot(std::clamp(dot, LeastDotStep * dotTicks_, MostDotStep * dotTicks_));
}

void AdaptiveTiming::LearnGap(double ticks) {
    const double units = ticks / unitTicks_;
    if (units <= LongestLearntGapDots) {
        gaps_.Push(ticks);
        SetDot(dotTicks_);
    }
    if (ticks <= CharacterGapTicks()) return;
    if (units > LongestLearntGapDots) return;
    longGaps_.Push(units);
    if (longGaps_.Count < 2) return;
    const LogSplit s = SplitInTwo(longGaps_.All());
    wordGapDots_ = s.High >= WordSplitRatio * s.Low
                       ? std::sqrt(s.Low * s.High)
                       : std::max(DefaultWordGapDots, SingleGroupWordFactor * s.All);
    wordGapDots_ = std::clamp(wordGapDots_, LeastWordGapDots, MostWordGapDots);
}

void AdaptiveTiming::AddElement(double ticks) {
    pattern_.Append(ticks > MarkThreshold());
}

void AdaptiveTiming::PrintCharacter() {
    sink_.OnCharacter(pattern_);
    pattern_ = {};
    wordOpen_ = true;
}

void AdaptiveTiming::PrintWordEnd() {
    sink_.OnWordEnd();
    wordOpen_ = false;
}

void AdaptiveTiming::SetDot(double ticks) {
    dotTicks_ = std::clamp(ticks, LeastDotTicks, MostDotTicks);
    // The element gaps are the shorter of the recent gaps if these split;
    // all of them if they do not and are short; else as long as the dots.
    elementGapTicks_ = dotTicks_;
    const LogSplit s = SplitInTwo(gaps_.All());
    if (s.HighCount >= 1 && s.High >= MarkSplitRatio * s.Low) {
        elementGapTicks_ = s.Low;
    } else if (gaps_.Count >= 2 && s.All < CharacterGapDots * dotTicks_) {
        elementGapTicks_ = s.All;
    }
    elementGapTicks_ = std::clamp(elementGapTicks_, 0.4 * dotTicks_, 2.5 * dotTicks_);
    unitTicks_ = 0.5 * (dotTicks_ + elementGapTicks_);
}

// Half way between element gaps and character gaps, both as measured.
double AdaptiveTiming::CharacterGapTicks() const {
    return elementGapTicks_ + (CharacterGapDots - 1.0) * unitTicks_;
}

double AdaptiveTiming::GlitchTicks() const {
    return known_ ? GlitchDots * unitTicks_ : UnknownGlitchTicks;
}

double AdaptiveTiming::CarrierTicks() const {
    return known_ ? CarrierDots * unitTicks_ : UnknownCarrierTicks;
}

double AdaptiveTiming::MarkThreshold() const {
    return dotTicks_ * std::sqrt(dashRatio_);
}

}  // namespace keylark::adaptive
