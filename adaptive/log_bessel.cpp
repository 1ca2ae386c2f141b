/*
 * Evaluates one polynomial in the square of x / 3.75 below 3.75 and another in 3.75 / x from there
 * up.
 */
#include "log_bessel.h"

#include <cmath>

namespace keylark::adaptive {

double LogBesselI0(double x) {
    if (x < 3.75) {
        const double t = (x / 3.75) * (x / 3.75);
        return std::log(
            1.0 + t * (3.5156229 +
                       t * (3.0899424 +
                            t * (1.2067492 + t * (0.2659732 + t * (0.0360768 + t * 0.0045813))))));
    }
    const double t = 3.75 / x;
    const double scaled =
        0.39894228 +
        t * (0.01328592 +
             t * (0.00225319 +
                  t * (-0.00157565 +
                       t * (0.00916281 +
                            t * (-0.02057706 +
                                 t * (0.02635537 + t * (-0.01647633 + t * 0.00392377)))))));
    // The factor e^x comes back as the plain term x: 1000 gives about 995.6, where e^1000 would
    // overflow.
    return x + std::log(scaled / std::sqrt(x));
}

}  // namespace keylark::adaptive
