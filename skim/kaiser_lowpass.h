// The low-pass filters of the channels: a windowed sinc, Kaiser's window,
// scaled to unit gain at 0 Hz.
#pragma once

#include <cstddef>
#include <vector>

namespace keylark::skim {

// length taps with the half-amplitude point at cutoff (cycles a sample);
// beta sets the stop band (4.5: 50 dB down, 6: 60 dB).
std::vector<double> KaiserLowPass(std::size_t length, double cutoff, double beta);

}  // namespace keylark::skim
