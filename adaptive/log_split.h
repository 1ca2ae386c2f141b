// Lengths in two groups by their logarithms: dots from dashes, character
// gaps from word gaps, wherever the two are in the same proportion at any
// speed.
#pragma once

#include <cstddef>
#include <span>

namespace keylark::adaptive {

struct LogSplit {
    double Low = 0.0;  // geometric means of the two groups
    double High = 0.0;
    double All = 0.0;  // and of all the values
    std::size_t LowCount = 0;
    std::size_t HighCount = 0;
};

// The split of the values (the first 64) in two groups that leaves the least
// spread of their logarithms within the groups; with fewer than two values,
// all in the lower group.
LogSplit SplitInTwo(std::span<const double> values);

}  // namespace keylark::adaptive
