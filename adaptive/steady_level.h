// The level a signal's marks are weighed at. The level learnt tick by tick
// follows a fade within about a tenth of a second, and at the edge of the
// noise it scatters by two or three dB as it does; weighed at a level a few
// per cent too high, weak marks read as gaps. While the signal holds
// steady its level is therefore averaged over a second, and while it fades
// the level learnt is used as it stands. Whether it fades is told by the
// level's own changes: noise moves it as much over a fifth of a second as
// over a second, a fade moves it the more the longer the span, whatever the
// signal's strength. Everything is allocated when it is made.
#pragma once

#include <array>
#include <cstddef>

namespace keylark::adaptive {

class SteadyLevel {
  public:
    static constexpr std::size_t SpanTicks = 1000;
    static constexpr std::size_t ShortSpanTicks = SpanTicks / 5;

    // A new signal: its level is taken as learnt until it has been heard
    // for a few seconds.
    void Reset();
    // The level learnt at the tick (an amplitude); the level to weigh the
    // tick's marks at. Only weak marks are weighed at the average: over a
    // clear signal the level learnt scatters little, and an AGC or a crash
    // moves it faster than any average follows.
    double Push(double amplitude, bool weak);

  private:
    // The newest span of levels, oldest overwritten first.
    std::array<double, SpanTicks + 1> levels_{};
    std::size_t newest_ = 0;
    std::size_t pushed_ = 0;
    double average_ = 0.0;
    // The mean square of the level's relative change over each span.
    double longChange_ = 0.0;
    double shortChange_ = 0.0;
};

}  // namespace keylark::adaptive
