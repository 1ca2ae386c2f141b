// One row of the accuracy table, and the figures' formats.
#pragma once

#include <cstdio>
#include <string>

namespace keylark::accuracy {

struct Row {
    std::string Set;
    std::string Target;
    std::string Classic;
    std::string Adaptive;
    std::string Met;  // whether the adaptive decoder meets the target
    // The ideal receiver's figure, on the rows it can be given for.
    std::string Ideal = {};
};

inline std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

inline std::string Percent(double fraction) {
    return Format("%.2f %%", 100.0 * fraction);
}

}  // namespace keylark::accuracy
