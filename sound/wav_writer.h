// A 16-bit mono PCM WAV file written as its samples are made, to a file or to
// standard output. Its length is given before the first sample, so the header
// is final from the start and a pipe receives a whole, valid file.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "output/checked_output.h"

namespace keylark {

// The most samples a WAV file's 32-bit data length can count.
inline constexpr std::uint64_t MostWavSamples = (0xFFFFFFFFULL - 36) / 2;

class WavWriter {
  public:
    // Writes the header for samples samples (at most MostWavSamples) at sampleRate.
    WavWriter(CheckedOutput& out, std::int32_t sampleRate, std::uint64_t samples);

    // The next samples, little-endian.
    void Write(std::span<const std::int16_t> samples);

  private:
    CheckedOutput& out_;
    std::vector<char> bytes_;
};

}  // namespace keylark
