/*
 * Sorts the logarithms and tries each cut between neighbours, keeping the one with the least
 * squared deviation inside the two groups.
 */
#include "log_split.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace keylark::adaptive {

LogSplit SplitInTwo(std::span<const double> values) {
    LogSplit split;
    const std::size_t n = values.size();
    if (n == 0) return split;
    std::array<double, 64> logs{};
    const std::size_t count = std::min(n, logs.size());
    // Values must be above zero for their logarithm to be finite.
    for (std::size_t i = 0; i < count; ++i) logs[i] = std::log(values[i]);
    std::sort(logs.begin(), logs.begin() + static_cast<std::ptrdiff_t>(count));
    double total = 0.0, totalSquares = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        total += logs[i];
        totalSquares += logs[i] * logs[i];
    }
    split.All = std::exp(total / static_cast<double>(count));
    // This stands when there is no cut to try, as with a single value.
    split.Low = split.High = split.All;
    split.LowCount = count;
    double best = std::numeric_limits<double>::infinity();
    double low = 0.0, lowSquares = 0.0;
    for (std::size_t i = 1; i < count; ++i) {
        low += logs[i - 1];
        lowSquares += logs[i - 1] * logs[i - 1];
        const double lowN = static_cast<double>(i);
        const double highN = static_cast<double>(count - i);
        const double high = total - low;
        // Squares less the squared sum over the count give a group's deviation. Lengths 1, 1, 3
        // cost about 0.6 cut at i = 1 and 0 at i = 2.
        const double cost =
            (lowSquares - low * low / lowN) + ((totalSquares - lowSquares) - high * high / highN);
        if (cost < best) {
            best = cost;
            split.Low = std::exp(low / lowN);
            split.High = std::exp(high / highN);
            split.LowCount = i;
            split.HighCount = count - i;
        }
    }
    return split;
}

}  // namespace keylark::adaptive
