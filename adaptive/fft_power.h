// The power spectrum of the newest half second of audio, from a Hann window
// and a real FFT, for the search for the keyed tone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace keylark::adaptive {

class PowerSpectrum {
  public:
    static constexpr std::size_t WindowLength = 4096;  // 512 ms at 8000 Hz
    static constexpr std::size_t BinCount = WindowLength / 2 + 1;

    PowerSpectrum();

    // The window's samples come from a ring in two pieces, oldest first,
    // WindowLength in all (std::invalid_argument otherwise). Writes the power
    // of every bin 0 .. WindowLength / 2.
    void Compute(std::span<const std::int16_t> older, std::span<const std::int16_t> newer,
                 std::span<double, BinCount> power);

  private:
    static constexpr std::size_t HalfLength = WindowLength / 2;

    // The half-length FFT in two steps: the windowed input through the
    // first two stages into bit-reversed order, then the other stages.
    void WindowAndFirstStages();
    void LaterStages();

    std::vector<double> window_;  // WindowLength
    // exp(-2 pi i k / WindowLength) for k <= HalfLength, by parts.
    std::vector<double> cos_, sin_;
    // The same, each stage's apart: a stage of span s (1, 2, 4, ...) finds
    // its twiddle k < s at s + k.
    std::vector<double> twiddleRe_, twiddleIm_;
    std::vector<std::uint32_t> bitReversed_;  // HalfLength
    std::vector<std::int16_t> joined_;        // the window's samples, WindowLength
    // The half-length transform's data, by parts: real and imaginary kept
    // apart make plain loops of the butterflies.
    std::vector<double> re_, im_;
};

}  // namespace keylark::adaptive
