// The status line's figures, as shown under the large-type line:
// "S/N=%d D=%d I=%d T=%d WPM=%d".
#pragma once

#include <cstdint>
#include <string>

namespace keylark {

struct Decoder;

struct StatusLine {
    std::int32_t SignalToNoise;  // dB, truncated
    std::int32_t DotLength;
    std::int32_t WordGapAverage;
    std::int32_t SensitivityTenths;
    std::int32_t WordsPerMinute;
    bool BelowGate;  // shown in red: S/N below 10 dB, or not a number
};

// An infinite S/N (a floor of exact digital silence) shows as this, above any
// finite reading (the envelope's range bounds those to about 3100 dB).
inline constexpr std::int32_t InfiniteSignalToNoiseShown = 9999;

StatusLine ReadStatusLine(const Decoder& decoder);
std::u16string FormatStatusLine(const StatusLine& line);

}  // namespace keylark
