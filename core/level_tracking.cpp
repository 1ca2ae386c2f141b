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
    BlockReadings& r = decoder.Readings;
    r.BlockPeak = -32768;
    r.BlockTrough = 32767;
    r.OverloadFlag = false;
    for (const std::int16_t s : Samples(decoder)) {
        if (s > r.BlockPeak) r.BlockPeak = s;
        if (s < r.BlockTrough) r.BlockTrough = s;
        if (s < -OverloadLimit || s > OverloadLimit) r.OverloadFlag = true;
    }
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

void ComputeEnvelope(Decoder& decoder) {
    DecoderState& st = decoder.State;
    BlockReadings& r = decoder.Readings;
    // A higher threshold goes with the faster decay: 125 or 250 samples.
    const double k = decoder.Settings.Sensitivity >= 0.5f ? 0.008 : 0.004;
    r.DecayFactor = std::exp(-k);
    const double complement = 1.0 - r.DecayFactor;
    r.EnvelopePeak = 0.0;
    r.EnvelopeFloor = static_cast<double>(st.RangeHigh) * static_cast<double>(st.RangeHigh);

    double level = st.EnvelopeLevel;
    double peak = r.EnvelopePeak;
    double floor = r.EnvelopeFloor;
    double* out = decoder.Buffers.EnvelopeArray;
    for (const std::int16_t s : Samples(decoder)) {
        const double power = static_cast<double>(static_cast<std::int32_t>(s) * s);
        level = r.DecayFactor * level + power * complement;
        if (level > peak) peak = level;
        if (level < floor) floor = level;
        *out++ = level;
    }
    st.EnvelopeLevel = level;
    r.EnvelopePeak = peak;
    r.EnvelopeFloor = floor;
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
