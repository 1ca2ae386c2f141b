#include "core/element_timing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/decoder.h"
#include "core/processing_cycle.h"
#include "decoder_rig.h"
#include "recording_outlet.h"

namespace keylark {
namespace {

// An envelope drawn by hand: runs of samples that alternate between key up
// (0.0) and key down (1.0), starting key up, against a threshold of 0.5.
std::vector<double> KeyRuns(std::initializer_list<std::int32_t> runs) {
    std::vector<double> envelope;
    double level = 0.0;
    for (const std::int32_t run : runs) {
        envelope.insert(envelope.end(), static_cast<std::size_t>(run), level);
        level = 1.0 - level;
    }
    return envelope;
}

// A lead of key up, then marks of the given lengths, each followed by the same gap.
std::vector<double> MarksWithGaps(std::int32_t lead, std::initializer_list<std::int32_t> marks,
                                  std::int32_t gap) {
    std::vector<double> envelope(static_cast<std::size_t>(lead), 0.0);
    for (const std::int32_t mark : marks) {
        envelope.insert(envelope.end(), static_cast<std::size_t>(mark), 1.0);
        envelope.insert(envelope.end(), static_cast<std::size_t>(gap), 0.0);
    }
    return envelope;
}

// The decision steps of one processed block over a hand-made envelope whose
// length is the rig's block length.
void DecideBlock(DecoderRig& rig, RecordingOutlet& outlet, const std::vector<double>& envelope) {
    ASSERT_EQ(envelope.size(), rig.envelope.size());
    rig.envelope = envelope;
    rig->Buffers.EnvelopeArray = rig.envelope.data();
    rig->Readings.Threshold = 0.5;
    rig->Readings.MarkStartedInBlock = false;
    DecideElements(*rig, outlet);
    FlushBlock(*rig, outlet);
}

std::uint32_t LengthOf(const std::vector<double>& envelope) {
    return static_cast<std::uint32_t>(envelope.size());
}

TEST(ElementTiming, EdgesWaitFourHundredSamplesAfterTheLastAcceptedEdge) {
    struct Case {
        const char* what;
        std::vector<double> envelope;
        std::vector<DrawnMark> marks;
    };
    const Case cases[] = {
        {"a mark of 400 ends at its first key-up sample",  //
         KeyRuns({1000, 400, 2000}),
         {{1000, 1400, false}}},
        {"a mark of 399 is stretched: taken at the next sample, still key up",
         KeyRuns({1000, 399, 2000}),
         {{1000, 1400, false}}},
        {"a dip 399 samples into a mark is too early: the mark goes on",
         KeyRuns({1000, 399, 1, 300, 2000}),
         {{1000, 1700, false}}},
        {"a key-down 399 samples after a key-up waits and is gone by 400",
         KeyRuns({1000, 400, 399, 1, 2000}),
         {{1000, 1400, false}}},
        {"a key-down 399 samples after a key-up is taken at 400 if still there",
         KeyRuns({1000, 400, 399, 2, 2000}),
         {{1000, 1400, false}, {1800, 2200, false}}},
        {"one sample above, 400 after the key-up, gives a mark of 400",
         KeyRuns({1000, 400, 400, 1, 2000}),
         {{1000, 1400, false}, {1800, 2200, false}}},
    };
    for (const Case& c : cases) {
        DecoderRig rig(LengthOf(c.envelope));
        RecordingOutlet outlet;
        DecideBlock(rig, outlet, c.envelope);
        EXPECT_EQ(outlet.Marks, c.marks) << c.what;
    }
}

// Long quiet stretches are passed over many samples at a time: an edge is
// still taken at its own sample wherever it falls, and a NaN envelope value
// is key up like any value not above the threshold.
TEST(ElementTiming, EveryEdgeIsTakenAtItsOwnSample) {
    for (std::int32_t lead = 1000; lead < 1040; ++lead) {
        const auto envelope = KeyRuns({lead, 450 + lead % 7, 3000});
        DecoderRig rig(LengthOf(envelope));
        RecordingOutlet outlet;
        DecideBlock(rig, outlet, envelope);
        EXPECT_EQ(outlet.Marks, (std::vector<DrawnMark>{{lead, lead + 450 + lead % 7, false}}))
            << lead;
    }
    auto envelope = KeyRuns({1000, 1000, 2000});
    envelope[1500] = std::nan("");
    DecoderRig rig(LengthOf(envelope));
    RecordingOutlet outlet;
    DecideBlock(rig, outlet, envelope);
    // The NaN ends the mark; the key-down right after it is too early until
    // 400 samples on, and that mark's end is too early until 400 after its start.
    EXPECT_EQ(outlet.Marks, (std::vector<DrawnMark>{{1000, 1500, false}, {1900, 2300, false}}));
}

TEST(ElementTiming, AMarkAboveTwoDotLengthsIsADash) {
    struct Case {
        std::int32_t dotLength;
        std::int32_t calibrationCount;
        std::int32_t markLength;
        const char16_t* pattern;
        std::int32_t dotLengthAfter;
    };
    const Case cases[] = {
        {500, 0, 1000, u".", 500},    // exactly two dot lengths: a dot (calibrating: no history)
        {500, 0, 1001, u"-", 500},    // one sample more: a dash
        {700, 10, 1400, u".", 1400},  // tracking: the dot is the history's only entry
        {700, 10, 1401, u"-", 700},   // dashes leave the dot length alone
    };
    for (const Case& c : cases) {
        const auto envelope = KeyRuns({1000, c.markLength, 1000});
        DecoderRig rig(LengthOf(envelope));
        rig->State.DotLength = c.dotLength;
        rig->State.CalibrationCount = c.calibrationCount;
        RecordingOutlet outlet;
        DecideBlock(rig, outlet, envelope);
        // The block accepted a key-down, so the pattern is still pending.
        EXPECT_EQ(rig->Text.ElementPattern.View(), c.pattern) << c.markLength;
        EXPECT_EQ(rig->State.DotLength, c.dotLengthAfter) << c.markLength;
    }
}

TEST(ElementTiming, GapsEndCharactersAboveTwoAndWordsAboveSixDotLengths) {
    struct Case {
        std::int32_t gap;
        const char16_t* pane;
        const char16_t* pending;
        std::int32_t wordGaps;
    };
    // Dot length 500; two dots with the gap between them.
    const Case cases[] = {
        {1000, u"", u"..", 0},        // exactly two dot lengths: the character goes on
        {1001, u".|", u".", 0},       // one more: the character ends
        {3000, u".|", u".", 0},       // exactly six: the character ends, the word goes on
        {3001, u".|E\r\n", u".", 1},  // one more: the word ends too and is averaged
    };
    for (const Case& c : cases) {
        // The first key-down is exactly two dot lengths after the start-up GapStart 0.
        const auto envelope = KeyRuns({1000, 500, c.gap, 500, 100});
        DecoderRig rig(LengthOf(envelope));
        RecordingOutlet outlet;
        DecideBlock(rig, outlet, envelope);
        EXPECT_EQ(outlet.Pane, c.pane) << c.gap;
        EXPECT_EQ(rig->Text.ElementPattern.View(), c.pending) << c.gap;
        EXPECT_EQ(rig->State.WordGapCount, c.wordGaps) << c.gap;
        EXPECT_EQ(rig->State.WordGapAverage, c.wordGaps ? c.gap : 3500) << c.gap;
    }
}

TEST(ElementTiming, TheTenthMarkSetsTheDotLengthFromTheShortestAndLongest) {
    struct Case {
        const char* what;
        std::initializer_list<std::int32_t> marks;
        std::int32_t dotLength;
        std::int32_t wordsPerMinute;
        std::int32_t dotHistoryCount;
    };
    const Case cases[] = {
        {"nine marks: still calibrating at 500",  //
         {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000},
         500,
         0,
         0},
        {"480 and 1440 alternating: (480 + 1440) / 4, and the last dot 480 is the history",
         {1440, 480, 1440, 480, 1440, 480, 1440, 480, 1440, 480},
         480,
         20,
         1},
        {"ten of 1000: 500, then the tenth is a dot and the history's first entry",
         {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000},
         1000,
         9,
         1},
        {"401 and 1202: 1603 / 4 truncates to 400; the tenth, 1202, is a dash",
         {401, 800, 800, 800, 800, 800, 800, 800, 800, 1202},
         400,
         24,
         0},
    };
    for (const Case& c : cases) {
        // Gaps of 500: within a character at every dot length here.
        const auto envelope = MarksWithGaps(1000, c.marks, 500);
        DecoderRig rig(LengthOf(envelope));
        RecordingOutlet outlet;
        DecideBlock(rig, outlet, envelope);
        EXPECT_EQ(rig->State.DotLength, c.dotLength) << c.what;
        EXPECT_EQ(rig->State.WordsPerMinute, c.wordsPerMinute) << c.what;
        EXPECT_EQ(rig->State.DotHistoryCount, c.dotHistoryCount) << c.what;
        EXPECT_EQ(outlet.Marks.size(), c.marks.size()) << c.what;
    }
}

TEST(ElementTiming, WordGapsAreAveragedOverTheLastTen) {
    // Dots of 500 separated by word gaps. The calibration ends at 250, and its
    // tenth mark, a dot, brings the dot length straight back to 500.
    auto keyed = [](std::initializer_list<std::int32_t> gaps) {
        std::vector<double> envelope = KeyRuns({1000, 500});
        for (const std::int32_t gap : gaps) {
            envelope.insert(envelope.end(), static_cast<std::size_t>(gap), 0.0);
            envelope.insert(envelope.end(), 500, 1.0);
        }
        envelope.insert(envelope.end(), 100, 0.0);
        return envelope;
    };
    struct Case {
        std::vector<double> envelope;
        History history;
        std::int32_t count;
        std::int32_t average;
    };
    const Case cases[] = {
        // (4000 + 4001 + 4002) / 3
        {keyed({4000, 4001, 4002}), {4000, 4001, 4002}, 3, 4001},
        // The eleventh pushes out the first: (4001 + 4002 + 8 x 3100) / 10
        {keyed({4000, 4001, 4002, 3100, 3100, 3100, 3100, 3100, 3100, 3100, 3100}),
         {4001, 4002, 3100, 3100, 3100, 3100, 3100, 3100, 3100, 3100},
         10,
         3280},
    };
    for (const Case& c : cases) {
        DecoderRig rig(LengthOf(c.envelope));
        RecordingOutlet outlet;
        DecideBlock(rig, outlet, c.envelope);
        EXPECT_EQ(rig->State.WordGapHistory, c.history) << c.count;
        EXPECT_EQ(rig->State.WordGapCount, c.count);
        EXPECT_EQ(rig->State.WordGapAverage, c.average);
        EXPECT_EQ(rig->State.DotLength, 500);
    }
}

TEST(ElementTiming, RunningAverageTruncatesTheMeanOfTheFilledSlots) {
    History history{};
    std::int32_t count = 0;
    EXPECT_EQ(RunningAverage(history, count, 4000), 4000);
    EXPECT_EQ(RunningAverage(history, count, 4001), 4000);  // 8001 / 2
    EXPECT_EQ(RunningAverage(history, count, 4002), 4001);
    for (int i = 0; i < 7; ++i) RunningAverage(history, count, 10);
    EXPECT_EQ(count, 10);
    // Full: the oldest (4000) drops out, the newest goes last.
    EXPECT_EQ(RunningAverage(history, count, 1000), (4001 + 4002 + 70 + 1000) / 10);
    EXPECT_EQ(history.front(), 4001);
    EXPECT_EQ(history.back(), 1000);
}

TEST(ElementTiming, SpeedIsNinetySixHundredOverTheDotLength) {
    EXPECT_EQ(Speed(8000, 480), 20);
    EXPECT_EQ(Speed(8000, 1000), 9);  // 9.6 truncated
    EXPECT_EQ(Speed(8000, 400), 24);
    EXPECT_EQ(Speed(8000, 200), 48);
}

// The start-of-block steps of the key-down edge at the boundary between two
// blocks of 40960: the last key-up at 40900 is 60 samples before the new block.
TEST(ElementTiming, AGapAcrossTheBlockBoundaryCountsFromTheMovedKeyUp) {
    struct Case {
        const char* what;
        std::vector<double> second;  // the runs of the next block, from index 0
        std::int32_t gapStart;
        std::int32_t markStart;
        bool keyDown;
        const char16_t* pane;
    };
    const Case cases[] = {
        {"rising at 100 (gap 160): accepted at 340, the first index with a gap of 400",
         KeyRuns({100, 40860}), -60, 340, true, u""},
        {"above from 100 to 199, then up again from 350: accepted at 350",
         KeyRuns({100, 100, 150, 40610}), -60, 350, true, u""},
        {"above only from 100 to 339: never accepted, so the block flushes the dot",
         KeyRuns({100, 240, 40620}), -60, 40400, false, u".|E\r\n"},
        {"above only from 40900: 40900 is not later than the index, so it is taken as"
         " this block's own and the gap as 0; never accepted",
         KeyRuns({40900, 60}), 40900, 40400, false, u".|E\r\n"},
    };
    for (const Case& c : cases) {
        DecoderRig rig;
        RecordingOutlet outlet;
        // A dot from 40400 to 40900 in the first block, 500 after the last key-up.
        rig->State.GapStart = 39900;
        DecideBlock(rig, outlet, KeyRuns({40400, 500, 60}));
        ASSERT_EQ(outlet.Marks, (std::vector<DrawnMark>{{40400, 40900, false}}));
        ASSERT_EQ(rig->State.GapStart, 40900);

        DecideBlock(rig, outlet, c.second);
        EXPECT_EQ(rig->State.GapStart, c.gapStart) << c.what;
        EXPECT_EQ(rig->State.KeyDown, c.keyDown) << c.what;
        EXPECT_EQ(rig->State.MarkStart, c.markStart) << c.what;
        EXPECT_EQ(outlet.Pane, c.pane) << c.what;
    }
}

TEST(ElementTiming, AMarkAcrossTheBlockBoundaryIsDrawnWithANegativeStart) {
    DecoderRig rig;
    RecordingOutlet outlet;
    rig->State.GapStart = 40000;
    DecideBlock(rig, outlet, KeyRuns({40700, 260}));  // key down from 40700
    EXPECT_EQ(rig->State.MarkStart, 40700);
    EXPECT_TRUE(outlet.Marks.empty());

    DecideBlock(rig, outlet, KeyRuns({0, 300, 40660}));  // key up at 300
    EXPECT_EQ(outlet.Marks, (std::vector<DrawnMark>{{40700 - 40960, 300, false}}));  // 560 long
    EXPECT_EQ(rig->State.MarkStart, -260);
    EXPECT_EQ(rig->State.GapStart, 300);
    // No key-down of its own in the second block: the dot is completed at its end.
    EXPECT_EQ(outlet.Pane, u".|E\r\n");
}

TEST(ElementTiming, ABlockWithoutAKeyDownCompletesThePendingCharacterAndWord) {
    struct Case {
        const char16_t* pending;
        const char16_t* pane;
        const char16_t* log;
        const char16_t* ticker;
    };
    const Case cases[] = {
        {u".-", u".-|A\r\n", u"A \r\n", u"A "},  // completed as at a word gap
        {u"", u"", u"", u""},                    // nothing pending: nothing at all
    };
    for (const Case& c : cases) {
        DecoderRig rig(2000);
        RecordingOutlet outlet;
        rig->Text.ElementPattern.Append(c.pending);
        rig->State.GapStart = 1500;
        DecideBlock(rig, outlet, KeyRuns({2000}));
        EXPECT_EQ(outlet.Pane, c.pane);
        EXPECT_EQ(rig->Text.LogBuffer.View(), c.log);
        EXPECT_EQ(rig->Text.TickerLine.View(), c.ticker);
        EXPECT_TRUE(rig->Text.ElementPattern.Empty());
        EXPECT_TRUE(rig->Text.WordBuffer.Empty());
        // The key state and the averages stay.
        EXPECT_EQ(rig->State.GapStart, 1500);
        EXPECT_EQ(rig->State.WordGapCount, 0);
    }
}

TEST(ElementTiming, AfterAFlushTheNextLongGapEchoesAnEmptyPattern) {
    struct Case {
        std::int32_t gap;  // from the start-up GapStart 0 to the next key-down
        const char16_t* pane;
        const char16_t* log;
    };
    const Case cases[] = {
        {2000, u".|E\r\n|", u"E \r\n"},           // a character gap: the bar alone
        {4000, u".|E\r\n|\r\n", u"E \r\n \r\n"},  // a word gap: also an empty word
    };
    for (const Case& c : cases) {
        DecoderRig rig(5000);
        RecordingOutlet outlet;
        rig->Text.ElementPattern.Append(u".");
        DecideBlock(rig, outlet, KeyRuns({5000}));
        DecideBlock(rig, outlet, KeyRuns({c.gap, 500, 4500 - c.gap}));
        EXPECT_EQ(outlet.Pane, c.pane) << c.gap;
        EXPECT_EQ(rig->Text.LogBuffer.View(), c.log) << c.gap;
    }
}

// A modal box opened by an append (the pane-full notice) lets a Calibrate
// command in; the word test that follows already uses the new dot length.
TEST(ElementTiming, TheDotLengthIsReadAfreshAtEveryTest) {
    const auto envelope = KeyRuns({1000, 500, 4000, 500, 100});
    DecoderRig rig(LengthOf(envelope));
    RecordingOutlet outlet;
    outlet.DuringAppend = [&] { Calibrate(*rig); };
    DecideBlock(rig, outlet, envelope);
    // 4000 is above 6 x 500, so the word-gap average and the character end
    // ran; by the word test it is not above 6 x 800.
    EXPECT_EQ(outlet.Pane, u".|");
    EXPECT_EQ(rig->Text.WordBuffer.View(), u"E");
    EXPECT_TRUE(rig->Text.LogBuffer.Empty());
    EXPECT_EQ(rig->State.DotLength, 800);
}

TEST(ElementTiming, ThePatternKeepsElevenElementsAndThenMatchesNothing) {
    // Twelve dots in one character, then the flush.
    const auto envelope =
        MarksWithGaps(1000, {500, 500, 500, 500, 500, 500, 500, 500, 500, 500, 500, 500}, 500);
    DecoderRig rig(LengthOf(envelope));
    RecordingOutlet outlet;
    DecideBlock(rig, outlet, envelope);
    EXPECT_EQ(outlet.Marks.size(), 12u);
    EXPECT_TRUE(rig->Readings.MarkStartedInBlock);
    EXPECT_EQ(rig->Text.ElementPattern.View(), std::u16string(11, u'.'));

    DecideBlock(rig, outlet, std::vector<double>(envelope.size(), 0.0));
    EXPECT_EQ(outlet.Pane, std::u16string(11, u'.') + u"|\r\n");
    EXPECT_EQ(rig->Text.TickerLine.View(), u"* ");
    EXPECT_EQ(rig->Text.LogBuffer.View(), u" \r\n");
}

}  // namespace
}  // namespace keylark
