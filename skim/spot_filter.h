// Each callsign posted at most once per frequency in a while (10 minutes
// unless set), over every channel: a station calling CQ for an hour is
// spotted every 10 minutes, and again at once when it moves.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include "skim/callsign.h"

namespace keylark::skim {

class SpotFilter {
  public:
    explicit SpotFilter(double respotSeconds);

    // True if the call may be posted now, and then remembers it.
    bool Admit(std::string_view call, double frequencyHz, double timeSeconds);

  private:
    struct Posted {
        Word Call;
        double FrequencyHz = 0.0;
        double TimeSeconds = 0.0;
    };
    static constexpr std::size_t Capacity = 4096;

    double respotSeconds_;
    std::vector<Posted> posted_;  // a ring, the oldest overwritten
    std::size_t next_ = 0;
};

}  // namespace keylark::skim
