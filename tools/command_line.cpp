/*
 * Turns option values into numbers or colon-separated fields, and stops a bad command line with a
 * UsageError that names the option. ParseWholeNumber builds on ParseNumber, and both they and
 * SplitFields report through RequireValue, which quotes the rejected text. A value that gets back
 * to the caller has therefore passed its checks.
 */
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
    // from_chars stops at the first character it can't use, so "5x" is caught by stop falling
    // short of end. It also reads "inf" and "nan" without an error, hence the isfinite test.
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    RequireValue(error == std::errc() && stop == end && std::isfinite(value), option, text,
                 "is not a number");
    return value;
}

long long ParseWholeNumber(std::string_view option, std::string_view text, long long low,
                           long long high) {
    const double value = ParseNumber(option, text);
    // The range is checked before the cast because casting a double that doesn't fit is undefined.
    // "1e3" passes as 1000; "2.5" fails, its floor being 2.
    RequireValue(
        value == std::floor(value) && value >= static_cast<double>(low) &&
            value <= static_cast<double>(high),
        option, text,
        "is not a whole number from " + std::to_string(low) + " to " + std::to_string(high));
    return static_cast<long long>(value);
}

std::vector<std::string_view> SplitFields(std::string_view option, std::string_view text,
                                          std::size_t least, std::size_t most,
                                          std::string_view form) {
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        // With "700:500" the first colon is at 3, giving "700", and the next search starts at 4
        // and gives "500". Empty text is one empty field. The fields are views into text, so its
        // storage must outlive them.
        const std::size_t colon = text.find(':', start);
        fields.push_back(
            text.substr(start, colon == std::string_view::npos ? colon : colon - start));
        if (colon == std::string_view::npos) break;
        start = colon + 1;
    }
    RequireValue(fields.size() >= least && fields.size() <= most, option, text,
                 "is not " + std::string(form));
    return fields;
}

}  // namespace keylark
