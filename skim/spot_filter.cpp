/*
 * Keeps the calls already admitted in a fixed-size ring and searches all of it for each new
 * request.
 */
#include "spot_filter.h"

#include <cmath>
#include <stdexcept>

namespace keylark::skim {

namespace {

// The same frequency: within 1 kHz, about the spread of a pile-up's calls.
constexpr double SameFrequencyHz = 1000.0;

}  // namespace

SpotFilter::SpotFilter(double respotSeconds) : respotSeconds_(respotSeconds) {
    // Negated so that NaN, which fails the comparison, is refused too.
    if (!(respotSeconds >= 0.0)) throw std::invalid_argument("the time between spots must be 0 or more");
    posted_.reserve(Capacity);
}

bool SpotFilter::Admit(std::string_view call, double frequencyHz, double timeSeconds) {
    for (const Posted& p : posted_) {
        // A refusal leaves the entry's time alone: at 600 s, a call admitted at 100 s is admitted
        // again at 700 s.
        if (p.Call.View() == call && std::abs(p.FrequencyHz - frequencyHz) < SameFrequencyHz &&
            timeSeconds - p.TimeSeconds < respotSeconds_) {
            return false;
        }
    }
    Posted entry;
    for (const char c : call) entry.Call.Append(c);
    entry.FrequencyHz = frequencyHz;
    entry.TimeSeconds = timeSeconds;
    if (posted_.size() < Capacity) {
        posted_.push_back(entry);
    } else {
        posted_[next_] = entry;
        next_ = (next_ + 1) % Capacity;
    }
    return true;
}

}  // namespace keylark::skim
