// The first stages of a block in one pass over the samples: the band-pass
// filter that FilterMode names, the level scan and the envelope run side by
// side sample by sample, so that the envelope's recursion and the scan cost
// little beside the filter's own. The range trackers follow at the block's
// end, and the envelope floor with them, which needs RangeHigh.
#pragma once

#include "build_variant.h"

namespace keylark {

struct Decoder;

// The same values, to the bit, as the filter over the AnalysisBuffer, then
// ScanLevels, UpdateRangeTrackers and ComputeEnvelope.
template <Variant V>
void FilterAndMeasureBlock(Decoder& decoder);

extern template void FilterAndMeasureBlock<Variant::Desktop>(Decoder&);
extern template void FilterAndMeasureBlock<Variant::Handheld>(Decoder&);

}  // namespace keylark
