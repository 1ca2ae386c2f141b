#include "steady_level.h"

#include <algorithm>

namespace keylark::adaptive {

namespace {

// The mean squares of the changes are taken over about two seconds.
constexpr double ChangeWeight = 1.0 / 2000.0;
constexpr double AverageWeight = 1.0 / static_cast<double>(SteadyLevel::SpanTicks);
// Until both spans' changes have been measured that long, the level is
// taken as learnt.
constexpr std::size_t LeastHeardTicks = 3 * SteadyLevel::SpanTicks;
// Noise alone makes the long span's mean square change one to three and a
// half times the short one's (the level learnt holds its scatter for about
// a tenth of a second); a fade of 10 dB in 5 or 10 s makes it five to
// fifteen times, one of 6 dB in 8 s two to four. Between these the average
// gives way to the level learnt: averaged through a slow fade, it stands a
// second behind it, and a mark weighed at a level over its own reads as a
// gap.
constexpr double SteadyRatio = 2.0;
constexpr double FadingRatio = 3.0;

// Nearly half the difference of the logarithms, without them, squared.
double Change(double a, double b) {
    if (!(a + b > 0.0)) return 0.0;
    const double change = (a - b) / (a + b);
    return change * change;
}

}  // namespace

void SteadyLevel::Reset() {
    pushed_ = 0;
    longChange_ = 0.0;
    shortChange_ = 0.0;
}

double SteadyLevel::Push(double amplitude, bool weak) {
    constexpr std::size_t Slots = SpanTicks + 1;
    newest_ = (newest_ + 1) % Slots;
    levels_[newest_] = amplitude;
    average_ = pushed_ == 0 ? amplitude : average_ + AverageWeight * (amplitude - average_);
    if (pushed_ >= SpanTicks) {
        const double spanAgo = levels_[(newest_ + Slots - SpanTicks) % Slots];
        const double shortAgo = levels_[(newest_ + Slots - ShortSpanTicks) % Slots];
        longChange_ += ChangeWeight * (Change(amplitude, spanAgo) - longChange_);
        shortChange_ += ChangeWeight * (Change(amplitude, shortAgo) - shortChange_);
    }
    if (pushed_ < LeastHeardTicks) {
        ++pushed_;
        return amplitude;
    }
    if (!weak) return amplitude;
    // A level that has not moved at all (a clean signal, a pause) is
    // steady.
    const double ratio = shortChange_ > 0.0 ? longChange_ / shortChange_ : 0.0;
    const double steady = std::clamp((FadingRatio - ratio) / (FadingRatio - SteadyRatio), 0.0, 1.0);
    return steady * average_ + (1.0 - steady) * amplitude;
}

}  // namespace keylark::adaptive
