// The channelizer's newest four seconds, every channel: a signal found late
// is decoded from where the survey first saw it on (three seconds back for a
// call at 12 WPM), with the channel filter's span before that, so its first
// call is not lost while the survey makes sure of it.
#pragma once

#include <algorithm>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace keylark::skim {

class TickRing {
  public:
    static constexpr std::size_t Ticks = 4096;

    explicit TickRing(std::size_t channels) : channels_(channels), values_(channels * Ticks) {}

    void Push(std::span<const std::complex<float>> tick) {
        std::copy(tick.begin(), tick.end(), values_.begin() + static_cast<std::ptrdiff_t>(Slot(count_)));
        ++count_;
    }
    // Ticks taken so far; the ring holds the last Ticks of them.
    std::int64_t Count() const { return count_; }
    std::int64_t Oldest() const { return count_ > static_cast<std::int64_t>(Ticks) ? count_ - static_cast<std::int64_t>(Ticks) : 0; }
    std::complex<float> At(std::int64_t tick, std::size_t channel) const { return values_[Slot(tick) + channel]; }

  private:
    std::size_t Slot(std::int64_t tick) const {
        return static_cast<std::size_t>(tick % static_cast<std::int64_t>(Ticks)) * channels_;
    }

    std::size_t channels_;
    std::vector<std::complex<float>> values_;
    std::int64_t count_ = 0;
};

}  // namespace keylark::skim
