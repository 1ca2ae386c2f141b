// The two decoders as the accuracy program runs them over a whole recording.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "adaptive/adaptive_decoder.h"

namespace keylark::accuracy {

// The block decoder as the programs run it: ProcessBlock over 40960-sample
// blocks from start-up, the last one padded and one more of silence so the
// last word is completed. Its text is the log's.
std::string DecodeClassic(std::span<const std::int16_t> samples);

std::string DecodeAdaptive(std::span<const std::int16_t> samples,
                           const adaptive::AdaptiveSettings& settings = {});

// The decoded text with, for each of its characters, how many samples had
// been fed when it was printed.
struct TimedText {
    std::string Text;
    std::vector<std::size_t> PrintedAt;
};

TimedText DecodeClassicTimed(std::span<const std::int16_t> samples);
TimedText DecodeAdaptiveTimed(std::span<const std::int16_t> samples);

}  // namespace keylark::accuracy
