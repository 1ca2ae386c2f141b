// The three fixed four-pole band-pass filters (250 Hz, 500 Hz, 1 kHz at
// 8000 samples per second), run in place over a block from rest.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "build_variant.h"

namespace keylark {

struct BandpassDesign {
    std::int32_t FilterMode;
    float Gain;                   // input scale g
    std::array<double, 4> Poles;  // feedback coefficients a1..a4
};

inline constexpr std::array<BandpassDesign, 3> BandpassDesigns{{
    {250, 0.0005025036f, {3.8597683031, -5.6609882768, 3.7373914589, -0.9376094365}},
    {500, 0.001948318f, {3.5768417151, -5.0728863875, 3.3534560420, -0.8791116387}},
    {1000, 0.0072778566f, {2.6451489824, -3.5001816085, 2.3254376237, -0.7737012317}},
}};

// The design a filter mode names, or nullptr for "No Filter" (and any other value).
const BandpassDesign* FindBandpassDesign(std::int32_t filterMode);

// Replaces every sample by the design's output. The desktop forms the
// feed-forward part in double precision and truncates the double sum; the
// handheld forms it in single precision and truncates the single value.
template <Variant V>
void RunBandpass(const BandpassDesign& design, std::span<std::int16_t> samples);

extern template void RunBandpass<Variant::Desktop>(const BandpassDesign&, std::span<std::int16_t>);
extern template void RunBandpass<Variant::Handheld>(const BandpassDesign&, std::span<std::int16_t>);

}  // namespace keylark
