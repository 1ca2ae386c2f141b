/*
 * Turns CER figures measured at a few S/N points into the S/N where a level is reached, then words
 * the result. An exact crossing has equal ends; otherwise one end is infinite and the other is a
 * bound. The describing functions pick their phrase from that shape, so it has to hold for any
 * Reach built elsewhere.
 */
#include "snr_curves.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace keylark::accuracy {

namespace {

constexpr double Infinity = std::numeric_limits<double>::infinity();

std::string Decibels(const char* format, double db) {
    char text[48];
    // No "-0.0": a loss that rounds to nothing is nothing.
    std::snprintf(text, sizeof text, format, std::fabs(db) < 0.05 ? 0.0 : db);
    return text;
}

}  // namespace

Reach WhereCerReaches(std::span<const CurvePoint> points, double level) {
    std::vector<CurvePoint> down(points.begin(), points.end());
    std::sort(down.begin(), down.end(),
              [](const CurvePoint& a, const CurvePoint& b) { return a.SnrDb > b.SnrDb; });
    if (down.empty()) return {-Infinity, Infinity};
    if (down.front().Cer > level) return {down.front().SnrDb, Infinity};
    for (std::size_t i = 1; i < down.size(); ++i) {
        if (down[i].Cer <= level) continue;
        const CurvePoint& better = down[i - 1];
        const CurvePoint& worse = down[i];
        // The better point is at or under the level and the worse one over it, so share lies from
        // 0 up to 1. At level 0.01, CERs of 0.001 and 0.1 give ln 10 / ln 100 = 0.5, halfway.
        const double share = better.Cer > 0.0
                                 ? std::log(level / better.Cer) / std::log(worse.Cer / better.Cer)
                                 : level / worse.Cer;
        const double db = better.SnrDb + share * (worse.SnrDb - better.SnrDb);
        return {db, db};
    }
    return {-Infinity, down.back().SnrDb};
}

std::string DescribeReach(const Reach& reach) {
    if (reach.LowestDb == reach.HighestDb) return Decibels("%+.1f dB", reach.LowestDb);
    if (reach.HighestDb == Infinity) return Decibels("above %+g dB", reach.LowestDb);
    return Decibels("below %+g dB", reach.HighestDb);
}

std::string DescribeLoss(const Reach& decoder, const Reach& ideal) {
    // Each end is set against the other's opposite end. A decoder above +2 dB against an exact
    // -2.5 dB gives least 4.5 and most infinite: "more than 4.5 dB".
    const double least = decoder.LowestDb - ideal.HighestDb;
    const double most = decoder.HighestDb - ideal.LowestDb;
    if (std::isfinite(least) && std::isfinite(most)) return Decibels("%.1f dB", least);
    if (std::isfinite(least)) return Decibels("more than %.1f dB", least);
    if (std::isfinite(most)) return Decibels("less than %.1f dB", most);
    return "-";
}

}  // namespace keylark::accuracy
