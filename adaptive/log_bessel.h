// The log of the modified Bessel function of order 0, I0, which weighs a tone
// of known strength at an unknown phase against noise alone.
#pragma once

namespace keylark::adaptive {

// From the polynomials of Abramowitz and Stegun 9.8.1 and 9.8.2 (relative
// error under 2e-7), the second with the exponential taken out so that no
// argument overflows.
double LogBesselI0(double x);

}  // namespace keylark::adaptive
