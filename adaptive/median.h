// The median of a handful of values, found by selection: the noise floor
// beside a tone is the median of some sixty spectrum bins, taken several
// times for every spectrum.
#pragma once

#include <span>

namespace keylark::adaptive {

// The value at place size / 2 of the values in ascending order (the upper
// one of the middle two for an even count), as std::nth_element finds it.
// Reorders the values; none may be NaN. Empty values have no median: 0.
double Median(std::span<double> values);

}  // namespace keylark::adaptive
