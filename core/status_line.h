// The status line's figures, as shown under the large-type line:
// "S/N=%d D=%d I=%d T=%d WPM=%d".
#pragma once

#include <cstdint>
#include <string>

namespace keylark {

struct Decoder;

struct StatusLine {
    std::int32_t SignalToNoise;  // dB, truncated and held within the field's range
    std::int32_t DotLength;
    std::int32_t WordGapAverage;
    std::int32_t SensitivityTenths;
    std::int32_t WordsPerMinute;
    bool BelowGate;  // shown in red: S/N below 10 dB, or not a number
};

// Largest magnitude the S/N field shows; an infinite S/N (a floor of digital
// silence) shows as this rather than as an undefined conversion.
inline constexpr std::int32_t SignalToNoiseShownLimit = 999;

StatusLine ReadStatusLine(const Decoder& decoder);
std::u16string FormatStatusLine(const StatusLine& line);

}  // namespace keylark
