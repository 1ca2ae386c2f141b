#include "core/processing_cycle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/bandpass_filter.h"
#include "core/build_variant.h"
#include "core/decoder.h"
#include "core/level_tracking.h"
#include "core/status_line.h"
#include "decoder_rig.h"
#include "recording_outlet.h"

namespace keylark {
namespace {

constexpr std::uint32_t ShortBlock = 4096;

TEST(ProcessingCycle, ATickThatFindsNothingToDoDoesNothing) {
    struct Case {
        const char* what;
        std::function<void(DecoderRig&)> arrange;
    };
    const Case cases[] = {
        {"no new block", [](DecoderRig& rig) { rig->State.BlocksProcessed = 1; }},
        {"capture stopped", [](DecoderRig& rig) { rig->State.Capturing = false; }},
        {"no working buffers yet", [](DecoderRig& rig) { rig->Buffers.AnalysisBuffer = nullptr; }},
    };
    for (const Case& c : cases) {
        DecoderRig rig(ShortBlock);
        RecordingOutlet outlet;
        rig->Settings.FilterMode = 500;
        rig.samples[0] = 20000;
        rig->State.BlockCount = 1;
        c.arrange(rig);
        const std::int32_t processed = rig->State.BlocksProcessed;
        ProcessingCycle(*rig, outlet);
        EXPECT_EQ(rig->State.BlocksProcessed, processed) << c.what;
        EXPECT_EQ(rig.samples[0], 20000) << c.what;  // not even filtered
        EXPECT_EQ(rig->State.RangeHigh, 32767) << c.what;
        EXPECT_EQ(outlet.Overlays + outlet.Presents + outlet.Rearms, 0) << c.what;
    }
}

TEST(ProcessingCycle, OfSeveralNewBlocksTheBufferedOneIsProcessedOnce) {
    struct Case {
        std::int32_t blockCount;
        std::int32_t blocksProcessed;
    };
    const Case cases[] = {
        {2, 0},  // two blocks arrived between ticks
        {0, 5},  // a count that went back (a fresh start) is a difference too
    };
    for (const Case& c : cases) {
        DecoderRig rig(ShortBlock);
        RecordingOutlet outlet;
        rig->State.BlockCount = c.blockCount;
        rig->State.BlocksProcessed = c.blocksProcessed;
        ProcessingCycle(*rig, outlet);
        EXPECT_EQ(rig->State.BlocksProcessed, c.blockCount);
        EXPECT_EQ(outlet.Overlays, 1);
        EXPECT_EQ(outlet.Presents, 1);
        EXPECT_EQ(outlet.Rearms, 1);
        ProcessingCycle(*rig, outlet);  // and the next tick finds nothing new
        EXPECT_EQ(outlet.Overlays, 1);
        EXPECT_EQ(outlet.Rearms, 1);
    }
}

TEST(ProcessingCycle, OneTickRunsTheStagesInTheirOrder) {
    DecoderRig rig(ShortBlock);
    RecordingOutlet outlet;
    // Silence, a 2000-sample tone, silence: one mark, whose key-down (a
    // character gap after the start-up GapStart 0) echoes an empty pattern.
    for (std::size_t i = 1000; i < 3000; ++i) {
        rig.samples[i] = static_cast<std::int16_t>(
            8000 * std::sin(2 * 3.141592653589793 * 500 * static_cast<double>(i) / 8000));
    }
    rig->Settings.FilterMode = 500;
    rig->State.EnvelopeLevel = 5.0;
    rig->State.BlockCount = 1;
    std::vector<std::int16_t> filtered = rig.samples;
    RunBandpass<BuildVariant>(*FindBandpassDesign(500), filtered);
    ProcessingCycle(*rig, outlet);
    EXPECT_EQ(outlet.Calls, (std::vector<std::string>{
                                "DrawTrace", "DrawEnvelope", "AppendToLogView", "AppendToLogView",
                                "DrawMark", "DrawOverlay", "PresentScope", "RearmTimer"}));
    // The trace shows the filtered block within the trackers as this block left
    // them; the envelope is drawn from the level the last block left.
    EXPECT_EQ(outlet.TracedSamples, filtered);
    EXPECT_EQ(outlet.TracedRangeHigh, rig->State.RangeHigh);
    EXPECT_LT(rig->State.RangeHigh, 32767);
    EXPECT_EQ(outlet.TracedRangeLow, rig->State.RangeLow);
    EXPECT_EQ(outlet.CarriedLevel, 5.0);
    EXPECT_EQ(outlet.Pane, u"|");
}

TEST(ProcessingCycle, TheFilterModeChoosesTheDesignOrNone) {
    for (const std::int32_t mode : {0, 250, 500, 1000, 750}) {
        DecoderRig rig(ShortBlock);
        RecordingOutlet outlet;
        for (std::size_t i = 0; i < rig.samples.size(); ++i) {
            rig.samples[i] = static_cast<std::int16_t>(
                12000 * std::sin(2 * 3.141592653589793 * 500 * static_cast<double>(i) / 8000));
        }
        std::vector<std::int16_t> expected = rig.samples;
        if (const BandpassDesign* design = FindBandpassDesign(mode)) {
            RunBandpass<BuildVariant>(*design, expected);
        }
        rig->Settings.FilterMode = mode;
        ProcessBlock(*rig, outlet);
        EXPECT_EQ(rig.samples, expected) << mode;
        EXPECT_EQ(FindBandpassDesign(mode) == nullptr, mode == 0 || mode == 750) << mode;
    }
}

TEST(ProcessingCycle, AFilterChangeRestartsTheCalibrationAndKeepsTheRest) {
    Decoder decoder;
    DecoderState& st = decoder.State;
    st.DotLength = 480;
    st.WordGapAverage = 3400;
    st.WordsPerMinute = 20;
    st.CalibrationCount = 10;
    st.DotHistoryCount = 7;
    st.WordGapCount = 3;
    st.DotHistory[0] = 481;
    st.CalibrationMarks[0] = 1440;
    st.KeyDown = true;
    st.MarkStart = -12;
    st.GapStart = 300;
    st.EnvelopeLevel = 42.0;
    decoder.Text.ElementPattern.Append(u".-");

    SetFilterMode(decoder, 500);
    EXPECT_EQ(decoder.Settings.FilterMode, 500);
    EXPECT_EQ(st.DotLength, 800);
    EXPECT_EQ(st.WordGapAverage, 5600);
    EXPECT_EQ(st.CalibrationCount, 0);
    EXPECT_EQ(st.DotHistoryCount, 0);
    EXPECT_EQ(st.WordGapCount, 0);
    // Kept: the speed until the next calibration ends, the histories' entries,
    // the key state, the envelope and the text.
    EXPECT_EQ(st.WordsPerMinute, 20);
    EXPECT_EQ(st.DotHistory[0], 481);
    EXPECT_EQ(st.CalibrationMarks[0], 1440);
    EXPECT_TRUE(st.KeyDown);
    EXPECT_EQ(st.MarkStart, -12);
    EXPECT_EQ(st.GapStart, 300);
    EXPECT_EQ(st.EnvelopeLevel, 42.0);
    EXPECT_EQ(decoder.Text.ElementPattern.View(), u".-");
}

TEST(ProcessingCycle, ABlockAtTenDecibelsOrLessDecidesNothingButFlushes) {
    DecoderRig rig(ShortBlock);
    RecordingOutlet outlet;
    // Power 1e6 for half the block, then 320^2: the envelope would cross the
    // threshold, but 1e6 / 102400 is under 10 dB.
    for (std::size_t i = 0; i < rig.samples.size(); ++i) {
        const std::int16_t level = i < ShortBlock / 2 ? 1000 : 320;
        rig.samples[i] = static_cast<std::int16_t>(i % 2 ? level : -level);
    }
    rig->State.EnvelopeLevel = 1e6;
    rig->State.KeyDown = true;  // a mark in progress
    rig->State.MarkStart = 100;
    rig->Text.ElementPattern.Append(u".-");
    rig->State.BlockCount = 1;
    ProcessingCycle(*rig, outlet);
    EXPECT_GT(rig->Readings.SignalToNoise, 9.0f);
    EXPECT_LE(rig->Readings.SignalToNoise, 10.0f);
    EXPECT_TRUE(outlet.Marks.empty());
    EXPECT_TRUE(rig->State.KeyDown);
    EXPECT_EQ(rig->State.MarkStart, 100);
    EXPECT_EQ(outlet.Pane, u".-|A\r\n");
    EXPECT_EQ(rig->Text.LogBuffer.View(), u"A \r\n");
}

TEST(ProcessingCycle, AnEmptyBlockIsProcessedWithoutDecisions) {
    DecoderRig rig(1);
    RecordingOutlet outlet;
    rig->Settings.BlockLength = 0;
    rig->Settings.FilterMode = 1000;
    rig.samples[0] = 20000;
    rig->State.BlockCount = 1;
    ProcessingCycle(*rig, outlet);
    EXPECT_FALSE(DecodeGate(*rig));
    EXPECT_EQ(rig.samples[0], 20000);  // beyond the block: untouched
    EXPECT_EQ(outlet.Overlays, 1);
    EXPECT_TRUE(outlet.Pane.empty());
}

TEST(ProcessingCycle, SensitivityStepsByATenthHeldInSinglePrecision) {
    struct Case {
        void (*command)(Decoder&);
        std::vector<float> after;         // Sensitivity after each command, from 0.5
        std::vector<std::int32_t> shown;  // the status line's T
    };
    const Case cases[] = {
        // Four increases stay just above 0.1; the fifth goes below it, the sixth stops.
        {IncreaseSensitivity,
         {0.4000000059604645f, 0.30000001192092896f, 0.20000001788139343f, 0.10000001639127731f,
          1.639127766850379e-08f, 1.639127766850379e-08f},
         {4, 3, 2, 1, 0, 0}},
        // Four decreases end just above 0.9, so the fifth changes nothing.
        {DecreaseSensitivity,
         {0.6000000238418579f, 0.7000000476837158f, 0.8000000715255737f, 0.9000000953674316f,
          0.9000000953674316f},
         {6, 7, 8, 9, 9}},
    };
    for (const Case& c : cases) {
        Decoder decoder;
        EXPECT_EQ(ReadStatusLine(decoder).SensitivityTenths, 5);
        for (std::size_t i = 0; i < c.after.size(); ++i) {
            c.command(decoder);
            EXPECT_EQ(decoder.Settings.Sensitivity, c.after[i]) << "step " << i + 1;
            EXPECT_EQ(ReadStatusLine(decoder).SensitivityTenths, c.shown[i]) << "step " << i + 1;
        }
    }
}

// The buffer-full prompt opens inside the pass; its message loop delivers a
// timer tick (with a new block in) and a Start command.
TEST(ProcessingCycle, ATickInsideThePromptWaitsAndAStartIsDeferredToThePassEnd) {
    DecoderRig rig(ShortBlock);
    RecordingOutlet outlet;
    // A silent block (no S/N: no decisions) flushes the pending E into a full log.
    rig->Text.ElementPattern.Append(u".");
    rig->Text.LogBuffer.Append(std::u16string(LogLimit - 1, u'x'));
    rig->State.BlockCount = 1;
    bool deferred = false;
    int overlaysDuringPrompt = -1;
    outlet.DuringPrompt = [&] {
        ++rig->State.BlockCount;
        ProcessingCycle(*rig, outlet);
        overlaysDuringPrompt = outlet.Overlays;
        deferred = DeferStartWhilePassRuns(*rig);
    };
    ProcessingCycle(*rig, outlet);
    EXPECT_EQ(outlet.PromptsAsked, 1);
    EXPECT_EQ(overlaysDuringPrompt, 0);  // the nested tick processed nothing
    EXPECT_TRUE(deferred);
    EXPECT_EQ(outlet.Overlays, 1);
    EXPECT_EQ(outlet.Rearms, 1);
    EXPECT_EQ(outlet.DeferredStarts, 1);  // once, after the pass
    EXPECT_EQ(rig->State.BlocksProcessed, 1);

    // The block that came in during the prompt is the next tick's.
    ProcessingCycle(*rig, outlet);
    EXPECT_EQ(rig->State.BlocksProcessed, 2);
    EXPECT_EQ(outlet.Overlays, 2);
    EXPECT_EQ(outlet.DeferredStarts, 1);

    // Outside a pass a start need not wait.
    EXPECT_FALSE(DeferStartWhilePassRuns(*rig));
    rig->State.BlockCount = 3;
    ProcessingCycle(*rig, outlet);
    EXPECT_EQ(outlet.DeferredStarts, 1);
}

TEST(ProcessingCycle, CaptureStoppedInsideThePromptIsNotRearmed) {
    DecoderRig rig(ShortBlock);
    RecordingOutlet outlet;
    rig->Text.ElementPattern.Append(u".");
    rig->Text.LogBuffer.Append(std::u16string(LogLimit - 1, u'x'));
    rig->State.BlockCount = 1;
    outlet.DuringPrompt = [&] { rig->State.Capturing = false; };
    ProcessingCycle(*rig, outlet);
    EXPECT_EQ(outlet.PromptsAsked, 1);
    EXPECT_EQ(outlet.Presents, 1);  // the block's picture is still shown
    EXPECT_EQ(outlet.Rearms, 0);
    EXPECT_EQ(outlet.DeferredStarts, 0);
}

}  // namespace
}  // namespace keylark
