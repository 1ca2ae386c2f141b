// The settings the decoder reads: fixed at start-up except the filter and the
// sensitivity, which only the menu commands change.
#pragma once

#include <array>
#include <cstdint>

namespace keylark {

// The capture rate comes from this table by an index that stays 0.
inline constexpr std::array<std::int32_t, 4> RateTable{8000, 11025, 22050, 44100};
inline constexpr std::int32_t RateIndex = 0;

// 5.12 s at 8000 Hz: the decoder works on one such block at a time.
inline constexpr std::uint32_t DefaultBlockLength = 40960;

struct DecoderSettings {
    std::int32_t SampleRate = RateTable[RateIndex];
    // Fixed for the programs; tests and tools may process shorter blocks.
    std::uint32_t BlockLength = DefaultBlockLength;
    std::int32_t FilterMode = 0;  // 0, 250, 500 or 1000
    float Sensitivity = 0.5f;     // threshold's place between envelope floor and peak
};

}  // namespace keylark
