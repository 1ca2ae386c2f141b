// Sine, logarithm and exponential from plain IEEE arithmetic, so that the
// native and the Windows builds of the signal generator give the same samples
// bit for bit (the platforms' own math libraries differ in the last place).
#pragma once

namespace keylark {

// sin(2 pi turns), for any finite number of turns.
double SineOfTurns(double turns);
// Natural logarithm of a positive finite number.
double NaturalLog(double x);
// e to the power x, for x within about -700 to 700.
double Exponential(double x);

}  // namespace keylark
