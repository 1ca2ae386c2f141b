#include "median.h"

#include <cstddef>
#include <utility>

namespace keylark::adaptive {

namespace {

// Moves the values of [from, to) that pass the test to its front, keeping
// the others behind them; returns where those begin. Every value is moved
// whatever the test says: spectrum bins come in no order, so a branch on
// each test would mostly be mispredicted.
template <typename Passes>
std::size_t Partition(double* v, std::size_t from, std::size_t to, Passes passes) {
    std::size_t front = from;
    for (std::size_t i = from; i < to; ++i) {
        const double x = v[i];
        v[i] = v[front];
        v[front] = x;
        front += passes(x) ? 1 : 0;
    }
    return front;
}

}  // namespace

double Median(std::span<double> values) {
    if (values.empty()) return 0.0;
    double* v = values.data();
    const std::size_t middle = values.size() / 2;
    std::size_t lo = 0, hi = values.size();
    while (hi - lo > 1) {
        // The median of the first, middle and last values as the pivot, kept at the end.
        std::size_t a = lo, b = lo + (hi - lo) / 2, c = hi - 1;
        if (v[b] < v[a]) std::swap(a, b);
        if (v[c] < v[b]) b = v[c] < v[a] ? a : c;
        std::swap(v[b], v[hi - 1]);
        const double pivot = v[hi - 1];
        // Below the pivot in front of it, the rest behind.
        const std::size_t at = Partition(v, lo, hi - 1, [&](double x) { return x < pivot; });
        std::swap(v[at], v[hi - 1]);
        if (middle < at) {
            hi = at;
            continue;
        }
        // Behind it, its equals first: many equal values would otherwise
        // leave only the pivot itself behind at each step.
        const std::size_t above = Partition(v, at + 1, hi, [&](double x) { return !(pivot < x); });
        if (middle < above) return pivot;
        lo = above;
    }
    return v[middle];
}

}  // namespace keylark::adaptive
