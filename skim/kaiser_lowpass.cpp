/*
 * Builds symmetric filter taps in one pass over the sinc and its window, then divides them by
 * their sum.
 */
#include "kaiser_lowpass.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace keylark::skim {

namespace {

// The modified Bessel function of order 0, from its series.
double BesselI0(double x) {
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 50; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

}  // namespace

std::vector<double> KaiserLowPass(std::size_t length, double cutoff, double beta) {
    std::vector<double> taps(length);
    const double middle = 0.5 * static_cast<double>(length - 1);
    double sum = 0.0;
    for (std::size_t n = 0; n < length; ++n) {
        const double t = static_cast<double>(n) - middle;
        // The sinc's limit at its centre, where the quotient would be 0/0. Only an odd length has
        // a tap there, such as tap 2 of 5.
        const double sinc = t == 0.0 ? 2.0 * cutoff
                                     : std::sin(2.0 * std::numbers::pi * cutoff * t) / (std::numbers::pi * t);
        const double r = middle > 0.0 ? t / middle : 0.0;
        // The window's usual division by I0(beta) is left out, since the scaling by the sum
        // cancels any constant factor.
        taps[n] = sinc * BesselI0(beta * std::sqrt(std::max(0.0, 1.0 - r * r)));
        sum += taps[n];
    }
    for (double& tap : taps) tap /= sum;
    return taps;
}

}  // namespace keylark::skim
