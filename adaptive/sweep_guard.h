// Where a carrier tuned across the band passes through the tone: for the
// few tens of milliseconds it takes to cross the keyed tone's own band, it
// looks to the key decisions exactly like a mark (an E in a word gap, a dot
// joined to a dash). Before and after, it is a strong line whose pitch runs
// steadily towards the tone and away again, which no keyed signal does: the
// guard follows such a line in ticks of the tone mixed to 0 Hz, before any
// filter narrower than a few hundred hertz, works out when it crosses the
// tone and how fast, and tells which ticks lie in the crossing. The
// decisions run far enough behind the ticks pushed that the line's approach
// has been seen by the time they reach it. Either side of the crossing the
// line, running through the ticks at its own pitch, adds to every sum of
// them; a notch that follows its pitch takes it out of the ticks handed on.
#pragma once

#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>

namespace keylark::adaptive {

class SweepGuard {
  public:
    // The ticks it is pushed: the baseband's, a millisecond each.
    static constexpr double TicksPerSecond = 1000.0;

    // A new signal or a new tone: no line is being followed.
    void Reset();
    // The newest tick, the tone mixed to 0 Hz; ticks are counted from 0 as
    // they are pushed. Gives it back with the carrier followed notched out.
    std::complex<double> Push(std::complex<double> tick);
    std::int64_t Pushed() const { return tick_; }
    // Whether the tick (counted as pushed) lies where a swept carrier
    // crosses the tone.
    bool Crossed(std::int64_t tick) const;
    // Whether a swept carrier lies within hz of the tone at the tick.
    bool Within(double tick, double hz) const;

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
        double Tick = 0.0;               // where it reaches the tone
        double HzPerTick = 0.0;          // and how fast it runs
        bool Placed() const { return To >= From; }
        // Its pitch from the tone at the tick.
        double OffHz(double tick) const { return (tick - Tick) * HzPerTick; }
    };

    void EndBlock();
    void FindCrossing();
    std::complex<double> Notch(std::complex<double> tick);

    std::int64_t tick_ = 0;
    std::array<std::complex<double>, BlockTicks> ticks_{};
    std::array<Block, Blocks> blocks_{};
    std::size_t nextBlock_ = 0;
    std::array<Crossing, Crossings> crossings_{};
    std::size_t nextCrossing_ = 0;
    // The notch's last tick in and out, and whether it was notching.
    std::complex<double> notchIn_{}, notchOut_{};
    bool notching_ = false;
};

}  // namespace keylark::adaptive
