/*
 * Turns the decoder's current figures into text in two steps: a snapshot of plain values first,
 * then its formatting, which no longer needs the decoder.
 */
#include "status_line.h"

#include <cmath>
#include <cstdio>

#include "decoder.h"

namespace keylark {

namespace {

// Nothing over nothing (NaN) shows as 0; infinities as the largest figure.
std::int32_t ShownSignalToNoise(float db) {
    if (std::isnan(db)) return 0;
    if (std::isinf(db)) return db > 0 ? InfiniteSignalToNoiseShown : -InfiniteSignalToNoiseShown;
    // Only finite values may get here, since converting NaN or infinity to an integer is
    // undefined; 9.7 shows as 9.
    return static_cast<std::int32_t>(db);
}

}  // namespace

StatusLine ReadStatusLine(const Decoder& decoder) {
    const float db = decoder.Readings.SignalToNoise;
    const float tenths = decoder.Settings.Sensitivity * 10;
    return StatusLine{
        .SignalToNoise = ShownSignalToNoise(db),
        .DotLength = decoder.State.DotLength,
        .WordGapAverage = decoder.State.WordGapAverage,
        .SensitivityTenths = static_cast<std::int32_t>(tenths),
        .WordsPerMinute = decoder.State.WordsPerMinute,
        .BelowGate = std::isnan(db) || db < 10.0f,
    };
}

std::u16string FormatStatusLine(const StatusLine& line) {
    // Five values of at most 11 characters, 18 fixed ones and the terminator need 74 bytes, so n
    // stays within the array.
    char text[96];
    const int n = std::snprintf(
        text, sizeof text, "S/N=%d D=%d I=%d T=%d WPM=%d", static_cast<int>(line.SignalToNoise),
        static_cast<int>(line.DotLength), static_cast<int>(line.WordGapAverage),
        static_cast<int>(line.SensitivityTenths), static_cast<int>(line.WordsPerMinute));
    return std::u16string(text, text + n);
}

}  // namespace keylark
