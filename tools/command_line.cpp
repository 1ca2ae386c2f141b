#include "command_line.h"

#include <charconv>
#include <cmath>

namespace keylark {

void Require(bool ok, std::string_view option, std::string_view reason) {
    if (ok) return;
    std::string message(option);
    message.append(": ").append(reason);
    throw UsageError(message);
}

void RequireValue(bool ok, std::string_view option, std::string_view value,
                  std::string_view reason) {
    if (ok) return;
    std::string message(option);
    message.append(": '").append(value).append("' ").append(reason);
    throw UsageError(message);
}

double ParseNumber(std::string_view option, std::string_view text) {
    double value = 0.0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    RequireValue(error == std::errc() && stop == end && std::isfinite(value), option, text,
                 "is not a number");
    return value;
}

long long ParseWholeNumber(std::string_view option, std::string_view text, long long low,
                           long long high) {
    const double value = ParseNumber(option, text);
    RequireValue(
        value == std::floor(value) && value >= static_cast<double>(low) &&
            value <= static_cast<double>(high),
        option, text,
        "is not a whole number from " + std::to_string(low) + " to " + std::to_string(high));
    return static_cast<long long>(value);
}

}  // namespace keylark
