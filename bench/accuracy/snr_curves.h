// Where a CER measured at a few S/N points reaches a given level, and how
// many dB one decoder needs beyond another to reach it.
#pragma once

#include <span>
#include <string>

namespace keylark::accuracy {

struct CurvePoint {
    double SnrDb = 0.0;
    double Cer = 0.0;
};

// The S/N at which the CER rises through the level, going down from the
// strongest point: between the last point at or under the level and the
// first over it, the CER taken as exponential in dB there (as it is below
// the knee) or linear where the better point has none. Outside the points
// only a bound is known: a level missed at the strongest point is reached
// above it; one kept at the weakest, below it.
struct Reach {
    double LowestDb;   // -infinity: somewhere below the weakest point
    double HighestDb;  // +infinity: somewhere above the strongest point
};
Reach WhereCerReaches(std::span<const CurvePoint> points, double level);

// "-2.7 dB", "above +2 dB", "below -5 dB".
std::string DescribeReach(const Reach& reach);
// What one decoder's reach costs beyond the other's: "4.1 dB", "more than 4.7 dB", "less than 1.0
// dB".
std::string DescribeLoss(const Reach& decoder, const Reach& ideal);

}  // namespace keylark::accuracy
