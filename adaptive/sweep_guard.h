// Where a carrier tuned across the band passes through the tone: for the
// few tens of milliseconds it takes to cross the keyed tone's own band, it
// looks to the key search exactly like a mark (an E in a word gap, a dot
// joined to a dash). Before and after, it is a strong line whose pitch runs
// steadily towards the tone and away again, which no keyed signal does: the
// guard follows such a line in the baseband's ticks, works out when it
// crosses the tone and how fast, and marks the ticks of the crossing, which
// the search then weighs as neither mark nor gap. Its verdict on a tick
// comes as the signal level hands that tick on, LookAheadTicks after it was
// pushed, by when the line's approach has been seen.
#pragma once

#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>

#include "signal_level.h"

namespace keylark::adaptive {

class SweepGuard {
  public:
    // A new signal or a new tone: no line is being followed.
    void Reset();
    // The newest tick of the baseband; true when the tick LookAheadTicks
    // older lies where a swept carrier crosses the tone.
    bool Push(std::complex<double> tick);

  private:
    static constexpr std::size_t BlockTicks = 16;
    static constexpr std::size_t Blocks = 40;  // 640 ms of the line's pitch
    static constexpr std::size_t Crossings = 4;
    struct Block {
        std::int64_t CentreTick = 0;
        double Hz = 0.0;
        bool OffTone = false;
    };
    struct Crossing {
        std::int64_t From = 0, To = -1;  // ticks, inclusive
    };

    void EndBlock();
    void FindCrossing();
    bool Crossed(std::int64_t tick) const;

    std::int64_t tick_ = 0;
    std::array<std::complex<double>, BlockTicks> ticks_{};
    std::array<Block, Blocks> blocks_{};
    std::size_t nextBlock_ = 0;
    std::array<Crossing, Crossings> crossings_{};
    std::size_t nextCrossing_ = 0;
};

}  // namespace keylark::adaptive
