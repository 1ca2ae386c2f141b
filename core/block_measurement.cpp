/*
 * Chooses the filter once per block and runs a sample loop compiled for that choice, so that
 * nothing is decided per sample.
 */
#include "block_measurement.h"

#include <cstdint>

#include "bandpass_filter.h"
#include "decoder.h"
#include "level_tracking.h"

namespace keylark {

namespace {

// Without a filter the samples are only read.
struct Unfiltered {
    static constexpr bool WritesBack = false;
    std::int16_t Step(std::int16_t x) const { return x; }
};

template <typename Filter>
void MeasureBlock(Decoder& decoder, Filter filter) {
    const double decayFactor = DecayFactor(decoder.Settings.Sensitivity);
    LevelScan scan;
    EnvelopeRecursion envelope(decayFactor, decoder.State.EnvelopeLevel);
    std::int16_t* samples = decoder.Buffers.AnalysisBuffer;
    double* out = decoder.Buffers.EnvelopeArray;
    const std::uint32_t n = decoder.Settings.BlockLength;
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::int16_t s = filter.Step(samples[i]);
        // The filtered block must end up in the AnalysisBuffer, which the later stages take as
        // filtered; without a filter the store is compiled out.
        if constexpr (Filter::WritesBack) samples[i] = s;
        scan.Take(s);
        out[i] = envelope.Step(s);
    }
    StoreLevels(scan, decoder.Readings);
    UpdateRangeTrackers(decoder);
    // Comes after the range trackers, because the envelope floor needs the RangeHigh they leave
    // for this block.
    StoreEnvelope(envelope, decayFactor, decoder);
}

template <Variant V>
struct Filtered : BandpassRecursion<V> {
    static constexpr bool WritesBack = true;
    using BandpassRecursion<V>::BandpassRecursion;
};

}  // namespace

template <Variant V>
void FilterAndMeasureBlock(Decoder& decoder) {
    // Mode 500 finds a design and filters; 0, or a value outside the table such as 300, finds
    // none, and the block is measured as captured.
    if (const BandpassDesign* design = FindBandpassDesign(decoder.Settings.FilterMode)) {
        MeasureBlock(decoder, Filtered<V>(*design));
    } else {
        MeasureBlock(decoder, Unfiltered{});
    }
}

template void FilterAndMeasureBlock<Variant::Desktop>(Decoder&);
template void FilterAndMeasureBlock<Variant::Handheld>(Decoder&);

}  // namespace keylark
