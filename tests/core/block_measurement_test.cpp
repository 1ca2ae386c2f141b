/*
 * Checks that FilterAndMeasureBlock, which does its work in one pass, leaves the same samples,
 * envelope, readings and carried state as the separate stages run in turn. Every block goes into
 * two decoder rigs set up alike; one takes the single pass, the other the stages, and the two are
 * then compared. Floating-point results are compared by their bits, so even a change in the order
 * of rounding can fail the test. The separate stages are the reference here, so a mistake made the
 * same way in both paths would not show.
 */
#include "core/block_measurement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/bandpass_filter.h"
#include "core/decoder.h"
#include "core/level_tracking.h"
#include "decoder_rig.h"

namespace keylark {
namespace {

constexpr double Pi = 3.141592653589793;

// Noise from a fixed linear congruential generator under a tone, scaled so
// that loud cases reach full scale and the filters' onsets wrap.
std::vector<std::int16_t> NoisyTone(std::size_t length, double hz, double amplitude,
                                    std::uint32_t seed) {
    std::vector<std::int16_t> samples(length);
    for (std::size_t n = 0; n < length; ++n) {
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits of the state give a fraction from 0 up to 1, so the noise spans half the
        // amplitude either way and the sum can reach 1.5 times the amplitude. At 30000 that is
        // 45000, which is why the value is clamped before it is narrowed to 16 bits.
        const double noise = (static_cast<double>(seed >> 8) / (1u << 24) - 0.5) * amplitude;
        const double value =
            noise + amplitude * std::sin(2 * Pi * hz * static_cast<double>(n) / 8000);
        samples[n] =
            static_cast<std::int16_t>(std::lround(std::fmax(-32768, std::fmin(32767, value))));
    }
    return samples;
}

// One block of input with the state and sensitivity it starts from: the range trackers and
// envelope level stand for what earlier blocks would have left behind.
struct Block {
    const char* what;
    std::vector<std::int16_t> samples;
    std::int16_t rangeHigh, rangeLow;
    double carriedLevel;
    float sensitivity;
};

std::vector<Block> Blocks() {
    std::vector<std::int16_t> keyed = NoisyTone(40960, 500, 8000, 7);
    for (std::size_t n = 10000; n < 30000; ++n) keyed[n] = 0;  // digital silence: the floor at 0
    std::vector<std::int16_t> extremes(4096);
    for (std::size_t n = 0; n < extremes.size(); ++n) {
        // Repeats lowest, highest, zero; 4096 is 3 x 1365 + 1, so the block also ends on -32768.
        extremes[n] = n % 3 == 0 ? -32768 : n % 3 == 1 ? 32767 : 0;
    }
    return {
        {"a tone at 500 Hz in noise, just after a capture start", NoisyTone(40960, 500, 6000, 1),
         32767, -32768, 0.0, 0.5f},
        {"loud 250 Hz, the trackers settled and a level carried in",
         NoisyTone(40960, 250, 30000, 2), 20000, -20000, 3.0e8, 0.5f},
        {"1 kHz at a lower sensitivity: the slow decay", NoisyTone(40960, 1000, 12000, 3), 15000,
         -15000, 1.0e6, 0.4f},
        {"keyed with digital silence between", keyed, 9000, -9000, 5.0e7, 0.7f},
        {"everything above RangeHigh squared: the floor is RangeHigh squared",
         NoisyTone(3000, 700, 20000, 4), 20, -20, 4.0e8, 0.5f},
        {"full-scale extremes in a short block of odd length", extremes, 32767, -32768, 0.0, 0.5f},
        {"one sample", {-32700}, 100, -100, 12.5, 0.5f},
        {"no samples at all", {}, 1234, -1234, 77.0, 0.5f},
    };
}

// Stricter than ==, which takes 0.0 and -0.0 as equal, and it lets identical NaNs match. A float
// argument widens to double without loss, so differing values stay different.
bool SameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

template <Variant V>
void ExpectTheStagesOwnValues(std::int32_t filterMode) {
    for (const Block& b : Blocks()) {
        SCOPED_TRACE(testing::Message() << b.what << ", filter mode " << filterMode
                                        << (V == Variant::Desktop ? ", desktop" : ", handheld"));
        const auto length = static_cast<std::uint32_t>(b.samples.size());
        DecoderRig fused(length), staged(length);
        for (DecoderRig* rig : {&fused, &staged}) {
            rig->samples = b.samples;  // the same length: the buffer stays where it is
            // An entry that only one of the paths writes then shows up as a difference, instead of
            // matching by whatever the buffer held.
            std::fill(rig->envelope.begin(), rig->envelope.end(), -1.0);
            (*rig)->Settings.FilterMode = filterMode;
            (*rig)->Settings.Sensitivity = b.sensitivity;
            (*rig)->State.RangeHigh = b.rangeHigh;
            (*rig)->State.RangeLow = b.rangeLow;
            (*rig)->State.EnvelopeLevel = b.carriedLevel;
            (*rig)->Readings.OverloadFlag = true;  // the last block's lamp
        }

        FilterAndMeasureBlock<V>(*fused);
        // Filter mode 0 has no design, so the pointer is null and the stages measure the samples
        // as delivered. Otherwise the filter must come first, as it rewrites in place the samples
        // that the later stages measure.
        if (const BandpassDesign* design = FindBandpassDesign(filterMode)) {
            RunBandpass<V>(*design, staged.samples);
        }
        ScanLevels(*staged);
        UpdateRangeTrackers(*staged);
        ComputeEnvelope(*staged);

        EXPECT_EQ(fused.samples, staged.samples);
        // This has to stop the test on a mismatch: std::equal below is given no end for the second
        // range and would read past a shorter one.
        ASSERT_EQ(fused.envelope.size(), staged.envelope.size());
        EXPECT_TRUE(std::equal(fused.envelope.begin(), fused.envelope.end(),
                               staged.envelope.begin(), SameBits));
        const BlockReadings& f = fused->Readings;
        const BlockReadings& s = staged->Readings;
        EXPECT_EQ(f.BlockPeak, s.BlockPeak);
        EXPECT_EQ(f.BlockTrough, s.BlockTrough);
        // Both rigs start with the flag on, so a path that fails to clear it after a quiet block
        // differs from one that does.
        EXPECT_EQ(f.OverloadFlag, s.OverloadFlag);
        EXPECT_TRUE(SameBits(f.DecayFactor, s.DecayFactor));
        EXPECT_TRUE(SameBits(f.EnvelopePeak, s.EnvelopePeak)) << f.EnvelopePeak;
        EXPECT_TRUE(SameBits(f.EnvelopeFloor, s.EnvelopeFloor)) << f.EnvelopeFloor;
        // The level is carried into the next block, so a difference here would spread beyond the
        // block that caused it.
        EXPECT_TRUE(SameBits(fused->State.EnvelopeLevel, staged->State.EnvelopeLevel));
        EXPECT_EQ(fused->State.RangeHigh, staged->State.RangeHigh);
        EXPECT_EQ(fused->State.RangeLow, staged->State.RangeLow);
    }
}

// The one pass gives every value the filter, the scan, the trackers and the
// envelope give when run one after another, to the bit, for both programs'
// precisions and every filter mode.
TEST(BlockMeasurement, OnePassGivesTheStagesOwnValues) {
    for (const std::int32_t mode : {0, 250, 500, 1000}) {
        ExpectTheStagesOwnValues<Variant::Desktop>(mode);
        ExpectTheStagesOwnValues<Variant::Handheld>(mode);
    }
}

}  // namespace
}  // namespace keylark
