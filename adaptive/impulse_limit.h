// A crash of static stands, for a few milliseconds, far over anything keyed:
// a tick of it holds more power than a dot's whole mark, and summed into a
// mark it reads as one. Each tick the key search weighs is limited to what a
// mark with the noise on top may reach, and never below three times what
// the ticks about it typically hold (a strong neighbour in the band, beating
// with the tone, is not cut), so that an impulse counts for no more than a
// few ticks of a mark. The key search weighs the ticks late; the newest ones
// tell what is typical, so that a neighbour starting is known before the
// first of its ticks is weighed.
#pragma once

#include <array>
#include <complex>
#include <cstddef>

namespace keylark::adaptive {

class ImpulseLimit {
  public:
    void Reset();
    // The newest tick.
    void Push(std::complex<double> tick);
    // A tick weighed now, limited; the mark's amplitude in a tick and the
    // noise's mean power in one.
    std::complex<double> Limit(std::complex<double> tick, double amplitude, double noise) const;

  private:
    static constexpr std::size_t BlockTicks = 16;
    static constexpr std::size_t Blocks = 8;

    // The newest ticks' power in blocks of 16, 128 ticks in all, as an RMS
    // each, and their median, the ticks' typical size.
    std::array<double, Blocks> blocks_{};
    std::size_t blockCount_ = 0;
    std::size_t nextBlock_ = 0;
    double blockPower_ = 0.0;
    std::size_t inBlock_ = 0;
    double typical_ = 0.0;
};

}  // namespace keylark::adaptive
