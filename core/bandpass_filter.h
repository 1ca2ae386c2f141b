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

// One design's recursion, one sample at a time, from rest. The desktop forms
// the feed-forward part in double precision and truncates the double sum; the
// handheld forms it in single precision and truncates the single value.
// Inline, so that a pass can run further per-sample work beside it.
template <Variant V>
class BandpassRecursion {
  public:
    explicit BandpassRecursion(const BandpassDesign& design)
        : g_(design.Gain),
          a1_(design.Poles[0]),
          a2_(design.Poles[1]),
          a3_(design.Poles[2]),
          a4_(design.Poles[3]) {}

    std::int16_t Step(std::int16_t x) {
        const float u0 = static_cast<float>(x) * g_;
        double v;
        if constexpr (V == Variant::Desktop) {
            v = (static_cast<double>(u0) + u4_) - 2.0 * u2_;
        } else {
            v = static_cast<double>((u0 + static_cast<float>(u4_)) -
                                    2.0f * static_cast<float>(u2_));
        }
        const double y = v + a1_ * y1_ + a2_ * y2_ + a3_ * y3_ + a4_ * y4_;
        const float ySingle = static_cast<float>(y);
        u4_ = u3_;
        u3_ = u2_;
        u2_ = u1_;
        u1_ = u0;
        y4_ = y3_;
        y3_ = y2_;
        y2_ = y1_;
        y1_ = ySingle;
        if constexpr (V == Variant::Desktop) {
            return WrapToSample(y);
        } else {
            return WrapToSample(y1_);
        }
    }

  private:
    // The low 16 bits of the value truncated toward zero (as the conversion
    // to an integer does): the output wraps, it does not clip. The detour
    // through 64 bits keeps the conversion defined for any bounded value.
    static std::int16_t WrapToSample(double y) {
        return static_cast<std::int16_t>(
            static_cast<std::uint16_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(y))));
    }

    float g_;
    double a1_, a2_, a3_, a4_;
    // The delayed scaled inputs u(n-1)..u(n-4) and outputs y(n-1)..y(n-4),
    // single-precision values held widened (exactly) to double, so that each
    // is widened once rather than at every use.
    double u1_ = 0, u2_ = 0, u3_ = 0, u4_ = 0;
    double y1_ = 0, y2_ = 0, y3_ = 0, y4_ = 0;
};

// Replaces every sample by the design's output; every block is filtered from
// rest, nothing carries over from the last one.
template <Variant V>
void RunBandpass(const BandpassDesign& design, std::span<std::int16_t> samples);

extern template void RunBandpass<Variant::Desktop>(const BandpassDesign&, std::span<std::int16_t>);
extern template void RunBandpass<Variant::Handheld>(const BandpassDesign&, std::span<std::int16_t>);

}  // namespace keylark
