#include "processing_cycle.h"

#include <span>

#include "block_measurement.h"
#include "build_variant.h"
#include "decoder.h"
#include "decoder_outlet.h"
#include "element_timing.h"
#include "level_tracking.h"

namespace keylark {

void ProcessingCycle(Decoder& decoder, DecoderOutlet& outlet) {
    DecoderState& st = decoder.State;
    // A nested tick inside a prompt leaves the block to the first tick after
    // the pass: BlocksProcessed stays behind, so that tick sees it.
    if (!st.Capturing || decoder.Buffers.AnalysisBuffer == nullptr ||
        st.BlockCount == st.BlocksProcessed || decoder.Guard.PassInProgress) {
        return;
    }
    // A difference, not a larger count: of several new blocks only the newest is there.
    st.BlocksProcessed = st.BlockCount;
    decoder.Guard.PassInProgress = true;
    ProcessBlock(decoder, outlet);
    outlet.PresentScope();
    decoder.Guard.PassInProgress = false;
    // Capture may have been stopped from inside a prompt; a stopped decoder has no timer.
    if (st.Capturing) outlet.RearmTimer();
    if (decoder.Guard.StartDeferred) {
        decoder.Guard.StartDeferred = false;
        outlet.StartDeferredCapture();
    }
}

void ProcessBlock(Decoder& decoder, DecoderOutlet& outlet) {
    const std::size_t n = decoder.Settings.BlockLength;
    const std::span<std::int16_t> samples{decoder.Buffers.AnalysisBuffer, n};
    // The filter, the level scan, the range trackers and the envelope in one
    // pass; the trace is drawn from what it leaves, as if they had run apart.
    const double carriedLevel = decoder.State.EnvelopeLevel;
    FilterAndMeasureBlock<BuildVariant>(decoder);
    outlet.DrawTrace(samples, decoder.State.RangeHigh, decoder.State.RangeLow);
    outlet.DrawEnvelope({decoder.Buffers.EnvelopeArray, n}, carriedLevel);
    ComputeThreshold(decoder);
    decoder.Readings.MarkStartedInBlock = false;
    if (DecodeGate(decoder)) DecideElements(decoder, outlet);
    FlushBlock(decoder, outlet);
    outlet.DrawOverlay(decoder);
}

void Calibrate(Decoder& decoder) {
    DecoderState& st = decoder.State;
    st.DotLength = CalibratedDotLength;
    st.WordGapAverage = CalibratedDotLength * 7;
    st.CalibrationCount = 0;
    st.DotHistoryCount = 0;
    st.WordGapCount = 0;
}

void SetFilterMode(Decoder& decoder, std::int32_t filterMode) {
    decoder.Settings.FilterMode = filterMode;
    Calibrate(decoder);
}

// The step is taken in double precision and stored in single, so the
// fraction drifts from the decimal tenths (four steps down give 0.1000000164).
void IncreaseSensitivity(Decoder& decoder) {
    float& s = decoder.Settings.Sensitivity;
    if (!(static_cast<double>(s) < 0.1)) s = static_cast<float>(static_cast<double>(s) - 0.1);
}

void DecreaseSensitivity(Decoder& decoder) {
    float& s = decoder.Settings.Sensitivity;
    if (!(static_cast<double>(s) > 0.9)) s = static_cast<float>(static_cast<double>(s) + 0.1);
}

bool DeferStartWhilePassRuns(Decoder& decoder) {
    if (!decoder.Guard.PassInProgress) return false;
    decoder.Guard.StartDeferred = true;
    return true;
}

}  // namespace keylark
