// The keyed tone mixed down to 0 Hz, summed to one value per millisecond and
// low-passed by a moving average whose length follows the sending speed: the
// envelope the key decisions are made on.
#pragma once

#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <span>

namespace keylark::adaptive {

class Baseband {
  public:
    // 8000 Hz in, one envelope value per millisecond out.
    static constexpr int Decimation = 8;
    static constexpr int MaxAverageTicks = 128;

    Baseband() { SetAverageTicks(averageTicks_); }

    // Sets the mixing tone. A restart forgets the filter's contents; without
    // one the phase runs on, so a small drift correction leaves no step.
    void Tune(double toneHz, bool restart);
    void SetAverageTicks(int ticks);
    int AverageTicks() const { return averageTicks_; }
    // The newest millisecond's mix before the average.
    std::complex<double> NewestTick() const { return ticks_[newest_]; }
    // Whether the newest average turns no faster than a tone well inside the
    // filter's main lobe would: a tone off by more (a carrier swept across,
    // seen through the filter's side lobes, or noise) is no mark of the keyed one.
    bool OnTone() const { return onTone_; }

    // Mixes the samples and calls onTick(envelope) once per completed millisecond.
    template <typename OnTick>
    void Mix(std::span<const std::int16_t> samples, OnTick&& onTick) {
        for (const std::int16_t s : samples) {
            partial_ += static_cast<double>(s) * rotations_[phaseIndex_];
            if (++phaseIndex_ == Decimation) onTick(FinishTick());
        }
    }

  private:
    double FinishTick();
    void Resum();

    // exp(-i w n) for the samples of one tick, and the phase at its start.
    std::array<std::complex<double>, Decimation> rotations_{};
    std::complex<double> tickStep_{1.0, 0.0};
    std::complex<double> phase_{1.0, 0.0};
    std::complex<double> partial_{};
    int phaseIndex_ = 0;

    std::array<std::complex<double>, MaxAverageTicks> ticks_{};
    std::size_t newest_ = 0;
    std::complex<double> sum_{};
    // The average's turn from one tick to the next, summed over the same
    // length as the ticks; and the turn's slope allowed.
    std::array<std::complex<double>, MaxAverageTicks> turns_{};
    std::complex<double> turnSum_{};
    std::complex<double> previous_{};
    double onToneSlope_ = 0.0;
    bool onTone_ = false;
    int averageTicks_ = 16;
    double averageScale_ = 1.0 / 16.0;
    int ticksSinceResum_ = 0;
};

}  // namespace keylark::adaptive
