#include "level_tracking.h"

#include <cmath>
#include <span>

#include "decoder.h"

namespace keylark {

namespace {

std::span<const std::int16_t> Samples(const Decoder& decoder) {
    return {decoder.Buffers.AnalysisBuffer, decoder.Settings.BlockLength};
}

// Moves a tracker by five hundredths of its distance, truncated; the product
// is small and finite, so the conversion is always defined.
std::int16_t Step(std::int16_t tracker, std::int32_t distance) {
    return static_cast<std::int16_t>(tracker +
                                     static_cast<std::int32_t>(std::trunc(distance * -0.05)));
}

}  // namespace

void ScanLevels(Decoder& decoder) {
    // Local accumulators: fields of the decoder might alias the samples.
    LevelScan scan;
    for (const std::int16_t s : Samples(decoder)) scan.Take(s);
    StoreLevels(scan, decoder.Readings);
}

void StoreLevels(LevelScan scan, BlockReadings& readings) {
    readings.BlockPeak = scan.Peak;
    readings.BlockTrough = scan.Trough;
    // Some sample lies beyond the limit exactly when the peak or the trough does.
    readings.OverloadFlag = scan.Peak > OverloadLimit || scan.Trough < -OverloadLimit;
}

void UpdateRangeTrackers(Decoder& decoder) {
    DecoderState& st = decoder.State;
    const BlockReadings& r = decoder.Readings;
    // Each tracker rests in a 200-sample dead band on the outer side of its target.
    const std::int32_t d = st.RangeHigh - r.BlockPeak;
    if (d < 0 || d > 200) st.RangeHigh = Step(st.RangeHigh, d);
    const std::int32_t e = st.RangeLow - r.BlockTrough;
    if (e > 0 || e < -200) st.RangeLow = Step(st.RangeLow, e);
}

double DecayFactor(float sensitivity) {
    const double k = sensitivity >= 0.5f ? 0.008 : 0.004;
    return std::exp(-k);
}

void ComputeEnvelope(Decoder& decoder) {
    const double decayFactor = DecayFactor(decoder.Settings.Sensitivity);
    EnvelopeRecursion envelope(decayFactor, decoder.State.EnvelopeLevel);
    double* out = decoder.Buffers.EnvelopeArray;
    for (const std::int16_t s : Samples(decoder)) *out++ = envelope.Step(s);
    StoreEnvelope(envelope, decayFactor, decoder);
}

void StoreEnvelope(EnvelopeRecursion envelope, double decayFactor, Decoder& decoder) {
    DecoderState& st = decoder.State;
    BlockReadings& r = decoder.Readings;
    r.DecayFactor = decayFactor;
    st.EnvelopeLevel = envelope.Level();
    r.EnvelopePeak = envelope.Peak();
    // The floor starts at RangeHigh squared and takes any smaller value: the
    // smallest value if it is below, else RangeHigh squared (the same bits).
    const double rangeFloor = static_cast<double>(st.RangeHigh) * static_cast<double>(st.RangeHigh);
    r.EnvelopeFloor = envelope.Lowest() < rangeFloor ? envelope.Lowest() : rangeFloor;
}

void ComputeThreshold(Decoder& decoder) {
    BlockReadings& r = decoder.Readings;
    // A floor of exactly zero (long digital silence) gives +inf, or NaN when
    // the peak is zero too; the gate treats both as the design says.
    r.SignalToNoise = static_cast<float>(10.0 * std::log10(r.EnvelopePeak / r.EnvelopeFloor));
    r.Threshold = r.EnvelopeFloor + (r.EnvelopePeak - r.EnvelopeFloor) *
                                        static_cast<double>(decoder.Settings.Sensitivity);
}

bool DecodeGate(const Decoder& decoder) {
    return static_cast<double>(decoder.Readings.SignalToNoise) > DecodeGateDb &&
           decoder.Settings.BlockLength > 0;
}

}  // namespace keylark
