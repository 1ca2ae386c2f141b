#include "portable_math.h"

#include <cmath>

namespace keylark {

namespace {

constexpr double Pi = 3.141592653589793238;
constexpr double Ln2 = 0.6931471805599453094;
// ln 2 split so that k times the high part is exact for any usable k.
constexpr double Ln2High = 6.93147180369123816490e-01;
constexpr double Ln2Low = 1.90821492927058770002e-10;

// Taylor series on |x| <= pi/4, where 11 terms are below double rounding.
double SineSeries(double x) {
    const double x2 = x * x;
    double term = x;
    double sum = x;
    for (int k = 1; k <= 11; ++k) {
        term = -term * x2 / ((2.0 * k) * (2.0 * k + 1.0));
        sum += term;
    }
    return sum;
}

double CosineSeries(double x) {
    const double x2 = x * x;
    double term = 1.0;
    double sum = 1.0;
    for (int k = 1; k <= 11; ++k) {
        term = -term * x2 / ((2.0 * k - 1.0) * (2.0 * k));
        sum += term;
    }
    return sum;
}

}  // namespace

double SineOfTurns(double turns) {
    // fmod and floor are exact, so the reduction is the same everywhere.
    double t = std::fmod(turns, 1.0);
    if (t < 0.0) t += 1.0;
    // Eighths of a turn: each octant maps to a quarter turn around 0.
    const double octants = t * 8.0;
    // The last octant belongs to the quarter around a whole turn.
    const int quarter = (static_cast<int>(std::floor(octants)) + 1) / 2;  // 0..4
    const double x = (t - quarter * 0.25) * (2.0 * Pi);
    switch (quarter & 3) {
        case 0:
            return SineSeries(x);
        case 1:
            return CosineSeries(x);
        case 2:
            return -SineSeries(x);
        default:
            return -CosineSeries(x);
    }
}

double NaturalLog(double x) {
    int exponent = 0;
    double m = std::frexp(x, &exponent);  // m in [0.5, 1)
    if (m < 0.70710678118654752) {
        m *= 2.0;
        --exponent;
    }
    // ln m = 2 atanh(s) with |s| < 0.172: fourteen odd powers suffice.
    const double s = (m - 1.0) / (m + 1.0);
    const double s2 = s * s;
    double power = s;
    double sum = 0.0;
    for (int k = 0; k < 14; ++k) {
        sum += power / (2.0 * k + 1.0);
        power *= s2;
    }
    return exponent * Ln2 + 2.0 * sum;
}

double Exponential(double x) {
    const double k = std::floor(x / Ln2 + 0.5);
    const double r = (x - k * Ln2High) - k * Ln2Low;  // |r| <= ln 2 / 2
    double term = 1.0;
    double sum = 1.0;
    for (int n = 1; n <= 18; ++n) {
        term = term * r / n;
        sum += term;
    }
    return std::ldexp(sum, static_cast<int>(k));
}

}  // namespace keylark
