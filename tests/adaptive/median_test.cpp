#include "adaptive/median.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace keylark::adaptive {
namespace {

// The value std::nth_element puts in the middle place, for comparison.
double Expected(std::vector<double> values) {
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// Random powers, a few distinct values many times over, runs already in
// order or reversed, every count from 1 to 130.
TEST(Median, TheMiddleValueOfAnyHandful) {
    std::uint32_t seed = 5;
    const auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (std::size_t count = 1; count <= 130; ++count) {
        for (int kind = 0; kind < 4; ++kind) {
            std::vector<double> values(count);
            for (std::size_t i = 0; i < count; ++i) {
                switch (kind) {
                    case 0:
                        values[i] = static_cast<double>(next()) * 1e-3;
                        break;
                    case 1:
                        values[i] = static_cast<double>(next() % 3);
                        break;
                    case 2:
                        values[i] = static_cast<double>(i / 4);
                        break;
                    default:
                        values[i] = -static_cast<double>(i);
                        break;
                }
            }
            const double expected = Expected(values);
            EXPECT_EQ(Median(values), expected) << count << " values of kind " << kind;
        }
    }
    EXPECT_EQ(Median({}), 0.0);
}

}  // namespace
}  // namespace keylark::adaptive
