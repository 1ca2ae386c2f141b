#include "bandpass_filter.h"

#include <algorithm>
#include <cmath>

namespace keylark {

const BandpassDesign* FindBandpassDesign(std::int32_t filterMode) {
    const auto it =
        std::find_if(BandpassDesigns.begin(), BandpassDesigns.end(),
                     [&](const BandpassDesign& d) { return d.FilterMode == filterMode; });
    return it == BandpassDesigns.end() ? nullptr : &*it;
}

namespace {

// The low 16 bits of the truncated value: the output wraps, it does not clip.
// The detour through 64 bits keeps the conversion defined for any bounded value.
std::int16_t WrapToSample(double truncated) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(
        static_cast<std::uint64_t>(static_cast<std::int64_t>(truncated))));
}

}  // namespace

template <Variant V>
void RunBandpass(const BandpassDesign& design, std::span<std::int16_t> samples) {
    const float g = design.Gain;
    const double a1 = design.Poles[0], a2 = design.Poles[1], a3 = design.Poles[2],
                 a4 = design.Poles[3];
    // Every block is filtered from rest: nothing carries over from the last one.
    float u1 = 0, u2 = 0, u3 = 0, u4 = 0;
    float y1 = 0, y2 = 0, y3 = 0, y4 = 0;
    for (std::int16_t& x : samples) {
        const float u0 = static_cast<float>(x) * g;
        double v;
        if constexpr (V == Variant::Desktop) {
            v = (static_cast<double>(u0) + static_cast<double>(u4)) - 2.0 * static_cast<double>(u2);
        } else {
            v = static_cast<double>((u0 + u4) - 2.0f * u2);
        }
        const double y = v + a1 * static_cast<double>(y1) + a2 * static_cast<double>(y2) +
                         a3 * static_cast<double>(y3) + a4 * static_cast<double>(y4);
        const float ySingle = static_cast<float>(y);
        if constexpr (V == Variant::Desktop) {
            x = WrapToSample(std::trunc(y));
        } else {
            x = WrapToSample(std::trunc(static_cast<double>(ySingle)));
        }
        u4 = u3;
        u3 = u2;
        u2 = u1;
        u1 = u0;
        y4 = y3;
        y3 = y2;
        y2 = y1;
        y1 = ySingle;
    }
}

template void RunBandpass<Variant::Desktop>(const BandpassDesign&, std::span<std::int16_t>);
template void RunBandpass<Variant::Handheld>(const BandpassDesign&, std::span<std::int16_t>);

}  // namespace keylark
