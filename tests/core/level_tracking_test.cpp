/*
 * Checks the steps that turn a block of samples into a threshold on its envelope and a verdict on
 * whether the block can be decoded. ScanLevels leaves a peak and a trough for UpdateRangeTrackers;
 * ComputeEnvelope leaves a peak and a floor for ComputeThreshold, whose signal-to-noise ratio
 * DecodeGate then tests. The steps hand over through the decoder's Readings and State, so a test
 * can either set those fields by hand to try one step alone or run several steps in order.
 * EnvelopeLevel and the two range trackers live in State and carry over from block to block.
 */
#include "core/level_tracking.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/decoder.h"
#include "decoder_rig.h"

namespace keylark {
namespace {

constexpr double Infinity = std::numeric_limits<double>::infinity();
constexpr double NotANumber = std::numeric_limits<double>::quiet_NaN();

TEST(LevelTracking, OverloadIsAMagnitudeAbove32699) {
    struct Case {
        std::int16_t sample;
        bool overload;
    };
    // The -32768 row matters because its magnitude, 32768, does not fit in 16 bits: a test that
    // negated within int16_t would miss it.
    const Case cases[] = {
        {32699, false}, {-32699, false},  // at the limit: clear
        {32700, true},  {-32700, true},   // one beyond
        {32767, true},  {-32768, true},   // full scale
    };
    for (const Case& c : cases) {
        DecoderRig rig(3);
        // Three values for a block length of three: the vector keeps its storage, so the
        // AnalysisBuffer pointer the rig took at construction still points at these samples.
        rig.samples = {0, c.sample, 0};
        ScanLevels(*rig);
        EXPECT_EQ(rig->Readings.OverloadFlag, c.overload) << c.sample;
        // The zeros around the sample bound both results: 32700 gives peak 32700 and trough 0,
        // -32700 gives peak 0 and trough -32700.
        EXPECT_EQ(rig->Readings.BlockPeak, std::max<std::int16_t>(0, c.sample));
        EXPECT_EQ(rig->Readings.BlockTrough, std::min<std::int16_t>(0, c.sample));
    }
}

TEST(LevelTracking, AnAllZeroBlockHasPeakAndTroughZero) {
    DecoderRig rig(1000);
    rig->Readings.OverloadFlag = true;  // the last block's lamp does not stay lit
    ScanLevels(*rig);
    EXPECT_EQ(rig->Readings.BlockPeak, 0);
    EXPECT_EQ(rig->Readings.BlockTrough, 0);
    EXPECT_FALSE(rig->Readings.OverloadFlag);
}

TEST(LevelTracking, RangeTrackersRestInADeadBandAndMoveByATwentieth) {
    struct Case {
        const char* what;
        std::int16_t rangeHigh, blockPeak, expectedHigh;
        std::int16_t rangeLow, blockTrough, expectedLow;
    };
    // A tracker moves by a twentieth of its distance to the block's value, truncated toward zero.
    // In the last row that distance is 65535, too wide for 16 bits: 65535 / 20 truncates to 3276,
    // and -32768 + 3276 = -29492.
    const Case cases[] = {
        {"200 beyond: stays", 1200, 1000, 1200, -1200, -1000, -1200},
        {"201 beyond: back by trunc(10.05)", 1201, 1000, 1191, -1201, -1000, -1191},
        {"19 inside: trunc(0.95) does not move", 1000, 1019, 1000, -1000, -1019, -1000},
        {"20 inside: out by 1", 1000, 1020, 1001, -1000, -1020, -1001},
        {"at the target: stays", 500, 500, 500, -500, -500, -500},
        // Right after a capture start, a block of negative samples only.
        {"full scale to a peak of -10: 32767 - 1638", 32767, -10, 31129, -32768, -20000, -32130},
        {"the farthest targets stay in range", -32768, 32767, -29492, 32767, -32768, 29491},
    };
    for (const Case& c : cases) {
        // No samples are needed, since the peak and trough are set directly instead of being
        // scanned.
        DecoderRig rig(0);
        rig->State.RangeHigh = c.rangeHigh;
        rig->State.RangeLow = c.rangeLow;
        rig->Readings.BlockPeak = c.blockPeak;
        rig->Readings.BlockTrough = c.blockTrough;
        UpdateRangeTrackers(*rig);
        EXPECT_EQ(rig->State.RangeHigh, c.expectedHigh) << c.what;
        EXPECT_EQ(rig->State.RangeLow, c.expectedLow) << c.what;
    }
}

TEST(LevelTracking, TheDecayFollowsTheSensitivity) {
    struct Case {
        float sensitivity;
        double decay;  // exp(-0.008) or exp(-0.004)
    };
    const Case cases[] = {
        {0.5f, 0.9920319148370607},         // 0.5 itself: the fast decay
        {0.9f, 0.9920319148370607},         //
        {0.4f, 0.9960079893439915},         // below 0.5: the slow decay
        {0.49999997f, 0.9960079893439915},  // the float just below 0.5
    };
    for (const Case& c : cases) {
        DecoderRig rig(1);
        rig->Settings.Sensitivity = c.sensitivity;
        ComputeEnvelope(*rig);
        // Compared exactly, so the expected literals carry enough digits to name one particular
        // double.
        EXPECT_EQ(rig->Readings.DecayFactor, c.decay) << c.sensitivity;
    }
}

TEST(LevelTracking, TheEnvelopeSmoothsThePowerAndCarriesIntoTheNextBlock) {
    DecoderRig rig(4);
    // The fast decay, so the expected values hold only while the default Sensitivity is at least
    // 0.5.
    const double d = 0.9920319148370607;
    const double c = 1.0 - d;
    rig.samples = {-100, 0, 0, 200};
    rig->State.EnvelopeLevel = 5000.0;  // left by the previous block
    ComputeEnvelope(*rig);
    // The comparison below is exact, so these lines must round as the code does. In round figures
    // the envelope goes 5039.8, 4999.7, 4959.8, 5239.0: the last value is the peak and the one
    // before it the floor.
    const double e0 = d * 5000.0 + 10000.0 * c;
    const double e1 = d * e0;
    const double e2 = d * e1;
    const double e3 = d * e2 + 40000.0 * c;
    EXPECT_EQ(rig.envelope, (std::vector<double>{e0, e1, e2, e3}));
    EXPECT_EQ(rig->State.EnvelopeLevel, e3);
    EXPECT_EQ(rig->Readings.EnvelopePeak, e3);
    EXPECT_EQ(rig->Readings.EnvelopeFloor, e2);
}

TEST(LevelTracking, TheFloorIsNeverAboveRangeHighSquared) {
    DecoderRig rig(100);
    std::fill(rig.samples.begin(), rig.samples.end(), 1000);
    rig->State.EnvelopeLevel = 1e6;  // steady at the block's power
    // 900 squared is 810000, below the steady envelope of about 1000000, so the limit and not the
    // envelope's minimum has to supply the floor.
    rig->State.RangeHigh = 900;
    ComputeEnvelope(*rig);
    EXPECT_GT(*std::min_element(rig.envelope.begin(), rig.envelope.end()), 810000.0);
    EXPECT_EQ(rig->Readings.EnvelopeFloor, 810000.0);
    ComputeThreshold(*rig);
    EXPECT_EQ(rig->Readings.SignalToNoise,
              static_cast<float>(10.0 * std::log10(rig->Readings.EnvelopePeak / 810000.0)));
}

TEST(LevelTracking, SignalToNoiseAndThresholdFromPeakAndFloor) {
    struct Case {
        const char* what;
        double peak, floor;
        float sensitivity;
        float signalToNoise;
        double threshold;
        bool gate;
    };
    // The threshold is floor + sensitivity x (peak - floor): 10 + 0.5 x 990 = 505, and 10 + 0.25 x
    // 1000 = 260.
    const Case cases[] = {
        {"1000 over 10: 20 dB, halfway", 1000.0, 10.0, 0.5f, 20.0f, 505.0, true},
        {"a ratio of exactly 10 does not open the gate", 1000.0, 100.0, 0.5f, 10.0f, 550.0, false},
        {"a lower sensitivity moves the threshold toward the floor", 1010.0, 10.0, 0.25f,
         20.0432137f, 260.0, true},
        {"a floor of zero: +inf passes", 1000.0, 0.0, 0.5f, INFINITY, 500.0, true},
        {"peak and floor zero: not a number fails", 0.0, 0.0, 0.5f, NAN, 0.0, false},
    };
    for (const Case& c : cases) {
        // A block length of one, because the gate stays shut for an empty block whatever the
        // ratio.
        DecoderRig rig(1);
        rig->Readings.EnvelopePeak = c.peak;
        rig->Readings.EnvelopeFloor = c.floor;
        rig->Settings.Sensitivity = c.sensitivity;
        ComputeThreshold(*rig);
        // NaN compares unequal even to itself, so it needs a check of its own.
        if (std::isnan(c.signalToNoise)) {
            EXPECT_TRUE(std::isnan(rig->Readings.SignalToNoise)) << c.what;
        } else {
            EXPECT_FLOAT_EQ(rig->Readings.SignalToNoise, c.signalToNoise) << c.what;
        }
        EXPECT_DOUBLE_EQ(rig->Readings.Threshold, c.threshold) << c.what;
        EXPECT_EQ(DecodeGate(*rig), c.gate) << c.what;
    }
}

TEST(LevelTracking, TheGateNeedsMoreThanTenDecibelsAndABlock) {
    struct Case {
        double signalToNoise;
        std::uint32_t blockLength;
        bool open;
    };
    // NaN is not greater than 10, so it shuts the gate; a condition written as "not at most 10"
    // would let it through.
    const Case cases[] = {
        {9.99, 40960, false},                         //
        {10.0, 40960, false},                         // exactly 10: shut
        {std::nextafter(10.0f, 11.0f), 40960, true},  // the next float up: open
        {Infinity, 40960, true},                      // a floor of digital silence
        {NotANumber, 40960, false},                   // nothing over nothing
        {Infinity, 0, false},                         // an empty block decides nothing
    };
    for (const Case& c : cases) {
        Decoder decoder;
        decoder.Settings.BlockLength = c.blockLength;
        // The reading is a float, and the nextafter row was computed in float, so it survives the
        // trip through double unchanged and stays just above 10.
        decoder.Readings.SignalToNoise = static_cast<float>(c.signalToNoise);
        EXPECT_EQ(DecodeGate(decoder), c.open) << c.signalToNoise << " dB, " << c.blockLength;
    }
}

// A block of digital silence after a block that ended key down: the carried
// level decays across it, so its first value is the peak and its last the floor.
TEST(LevelTracking, SilenceAfterAKeyDownStillPassesTheGate) {
    // The rig's zero-filled samples are the silence, and its full-scale RangeHigh keeps the floor
    // limit far above this envelope.
    DecoderRig rig(40960);
    rig->State.EnvelopeLevel = 1.3e8;  // a tone of amplitude 16000, steady
    ComputeEnvelope(*rig);
    ComputeThreshold(*rig);
    EXPECT_EQ(rig->Readings.EnvelopePeak, rig.envelope.front());
    EXPECT_EQ(rig->Readings.EnvelopeFloor, rig.envelope.back());
    EXPECT_GT(rig->Readings.SignalToNoise, 1000.0f);  // 40959 decays of 0.008: some 1423 dB
    // The floor ends near 1e-134, tiny but not zero in a double. In a float it would underflow to
    // zero and the ratio would become infinite.
    EXPECT_TRUE(std::isfinite(rig->Readings.SignalToNoise));
    EXPECT_TRUE(DecodeGate(*rig));
}

}  // namespace
}  // namespace keylark
