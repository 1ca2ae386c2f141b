/*
 * Finds the design for a filter mode and runs its recursion over a block, each output replacing
 * its input.
 */
#include "bandpass_filter.h"

#include <algorithm>

namespace keylark {

const BandpassDesign* FindBandpassDesign(std::int32_t filterMode) {
    const auto it =
        std::find_if(BandpassDesigns.begin(), BandpassDesigns.end(),
                     [&](const BandpassDesign& d) { return d.FilterMode == filterMode; });
    return it == BandpassDesigns.end() ? nullptr : &*it;
}

template <Variant V>
void RunBandpass(const BandpassDesign& design, std::span<std::int16_t> samples) {
    BandpassRecursion<V> recursion(design);
    for (std::int16_t& x : samples) x = recursion.Step(x);
}

// The template's body is visible only here, so both variants are instantiated for the header's
// extern declarations to link to.
template void RunBandpass<Variant::Desktop>(const BandpassDesign&, std::span<std::int16_t>);
template void RunBandpass<Variant::Handheld>(const BandpassDesign&, std::span<std::int16_t>);

}  // namespace keylark
