#include "bench/accuracy/snr_curves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace keylark::accuracy {
namespace {

constexpr double Infinity = std::numeric_limits<double>::infinity();

// Where a level is reached, against curves worked out by hand: a CER that
// falls tenfold in 2 dB reaches 1 % exactly where that is, wherever the
// points lie; one with none at the better point is taken as linear.
TEST(SnrCurves, ReachesTheLevelBetweenTheRightPoints) {
    struct Case {
        std::vector<CurvePoint> points;
        double level;
        Reach reach;
    };
    const Case cases[] = {
        // 0.1 % at 0 dB, 10 % at -4 dB: 1 % at -2 dB
        {{{0, 0.001}, {-4, 0.1}}, 0.01, {-2, -2}},
        // the same, the points in another order and one more below
        {{{-6, 0.5}, {-4, 0.1}, {0, 0.001}}, 0.01, {-2, -2}},
        // the first rise through the level counts, not a later one
        {{{2, 0.001}, {0, 0.1}, {-1, 0.005}, {-2, 0.3}}, 0.01, {1, 1}},
        // none at the better point: a quarter of the way to 4 %
        {{{0, 0.0}, {-2, 0.04}}, 0.01, {-0.5, -0.5}},
        // exactly at the level at a point: reached there
        {{{0, 0.01}, {-1, 0.02}}, 0.01, {0, 0}},
        // missed at the strongest point: somewhere above it
        {{{2, 0.03}, {0, 0.2}}, 0.01, {2, Infinity}},
        // kept at the weakest: somewhere below it
        {{{2, 0.0}, {-5, 0.005}}, 0.01, {-Infinity, -5}},
    };
    for (const Case& c : cases) {
        const Reach reach = WhereCerReaches(c.points, c.level);
        for (const auto& [found, expected] : {std::pair(reach.LowestDb, c.reach.LowestDb),
                                              std::pair(reach.HighestDb, c.reach.HighestDb)}) {
            if (std::isinf(expected)) {
                EXPECT_EQ(found, expected) << DescribeReach(reach);
            } else {
                EXPECT_NEAR(found, expected, 1e-9) << DescribeReach(reach);
            }
        }
    }
}

TEST(SnrCurves, TellsTheReachAndTheLossOrTheirBounds) {
    struct Case {
        Reach decoder, ideal;
        const char* reach;  // the decoder's
        const char* loss;
    };
    const Case cases[] = {
        {{1.04, 1.04}, {-2.66, -2.66}, "+1.0 dB", "3.7 dB"},
        {{2, Infinity}, {-2.7, -2.7}, "above +2 dB", "more than 4.7 dB"},
        {{-Infinity, -5}, {-5.6, -5.6}, "below -5 dB", "less than 0.6 dB"},
        {{-1, -1}, {-Infinity, -5}, "-1.0 dB", "more than 4.0 dB"},
        {{2, Infinity}, {-Infinity, -5}, "above +2 dB", "more than 7.0 dB"},
        {{-Infinity, -5}, {-Infinity, -5}, "below -5 dB", "-"},
        {{-0.02, -0.02}, {0.01, 0.01}, "+0.0 dB", "0.0 dB"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DescribeReach(c.decoder), c.reach);
        EXPECT_EQ(DescribeLoss(c.decoder, c.ideal), c.loss) << c.reach;
    }
}

}  // namespace
}  // namespace keylark::accuracy
