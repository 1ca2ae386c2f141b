#include "core/text_output.h"

#include <gtest/gtest.h>

#include <string>

#include "core/build_variant.h"
#include "core/text_state.h"
#include "decoder_rig.h"
#include "recording_outlet.h"

namespace keylark {
namespace {

// A line of distinct characters, so a cut shows where it was made.
const std::u16string Line = u"abcdefghijklmnopqrstuvwxyzABCDE";

void CompleteCharacterFor(TextState& text, std::u16string_view pattern) {
    text.ElementPattern.Clear();
    text.ElementPattern.Append(pattern);
    CompleteCharacter(text);
}

TEST(TextOutput, APatternBecomesItsRowsTextOrAStar) {
    struct Case {
        const char16_t* pattern;
        const char16_t* ticker;
        const char16_t* word;
    };
    const Case cases[] = {
        {u"-..-.", u"/", u"/"},     //
        {u"----", u"Ch", u"Ch"},    // two characters from one pattern
        {u".-.-", u"A:", u"A:"},    //
        {u".-..-.", u"\"", u"\""},  // the last row
        {u"-.--.", u"*", u""},      // no row: a star in the line, nothing in the word
        {u"........", u"*", u""},   // eight dots: likewise
        {u"", u"", u""},            // nothing pending: nothing at all, not even a star
    };
    for (const Case& c : cases) {
        TextState text;
        CompleteCharacterFor(text, c.pattern);
        EXPECT_EQ(text.TickerLine.View(), c.ticker) << std::u16string(c.pattern).size();
        EXPECT_EQ(text.WordBuffer.View(), c.word);
        // Emptying the pattern is the caller's business.
        EXPECT_EQ(text.ElementPattern.View(), c.pattern);
    }
}

TEST(TextOutput, TheLargeTypeLimitIsTheProgramsOwn) {
    if constexpr (BuildVariant == Variant::Handheld) {
        EXPECT_EQ(TickerLimit, 19u);
    } else {
        EXPECT_EQ(TickerLimit, 27u);
    }
}

TEST(TextOutput, AFullLargeTypeLineLosesTwoCharactersForEachAdded) {
    struct Case {
        std::size_t length;  // before, relative to the limit (desktop 27, handheld 19)
        const char16_t* pattern;
        const char16_t* shown;
        std::size_t cut;
    };
    const Case cases[] = {
        {TickerLimit - 1, u".", u"E", 0},      // 26 + E = 27, not above the limit: nothing cut
        {TickerLimit, u".", u"E", 2},          // 27 + E: the first two go, 26 remain
        {TickerLimit - 1, u"----", u"Ch", 4},  // 26 + Ch: the first four go, 24 remain
        {TickerLimit - 2, u"----", u"Ch", 0},  // 25 + Ch = 27: nothing cut
        {TickerLimit, u"-.--.", u"*", 2},      // a star counts as one character
        {TickerLimit + 1, u".", u"E", 2},      // 28 after a word end: the next cuts two
    };
    for (const Case& c : cases) {
        TextState text;
        text.TickerLine.Append(Line.substr(0, c.length));
        CompleteCharacterFor(text, c.pattern);
        EXPECT_EQ(text.TickerLine.View(), Line.substr(c.cut, c.length - c.cut) + c.shown)
            << c.length << " + " << std::u16string(c.shown).size();
    }
}

TEST(TextOutput, OneCharacterAtATimeTheFullLineAlternates) {
    TextState text;
    for (std::size_t i = 1; i <= 3 * TickerLimit; ++i) {
        CompleteCharacterFor(text, u".");
        // Desktop: 1, 2, ... 27, then 26, 27, 26, 27; handheld likewise up to 19.
        const std::size_t past = i - std::min(i, TickerLimit);
        EXPECT_EQ(text.TickerLine.Length(), past % 2 ? TickerLimit - 1 : std::min(i, TickerLimit))
            << i;
    }
}

TEST(TextOutput, WordEndBlanksPilingUpAreCutAtTheFrontAndNeverOverrun) {
    DecoderRig rig(0);
    RecordingOutlet outlet;
    TextState& text = rig->Text;
    text.TickerLine.Append(Line.substr(0, TickerLimit));
    std::u16string expected = Line.substr(0, TickerLimit);
    // Each word end adds its blank without a length test, up to the store's 31.
    while (expected.size() < TickerLineCapacity - 1) {
        CompleteWord(*rig, outlet);
        expected += u' ';
        ASSERT_EQ(text.TickerLine.View(), expected);
    }
    // A full store: the front is cut by two before the blank goes in.
    CompleteWord(*rig, outlet);
    EXPECT_EQ(text.TickerLine.View(), expected.substr(2) + u" ");
    CompleteWord(*rig, outlet);
    EXPECT_EQ(text.TickerLine.View(), expected.substr(2) + u"  ");
    EXPECT_EQ(text.TickerLine.CStr()[text.TickerLine.Length()], u'\0');
}

TEST(TextOutput, EveryWordEndsItsLineExceptEachTenth) {
    DecoderRig rig(0);
    RecordingOutlet outlet;
    rig->Text.WordBuffer.Append(u"E");  // the word store is not emptied by CompleteWord
    for (int i = 0; i < 11; ++i) CompleteWord(*rig, outlet);
    std::u16string expected;
    for (int i = 1; i <= 9; ++i) expected += u"E \r\n";
    expected += u"E ";      // the tenth shares its line
    expected += u"E \r\n";  // with the eleventh
    EXPECT_EQ(rig->Text.LogBuffer.View(), expected);
    EXPECT_EQ(rig->Text.WordCount, 11);

    // After the log is emptied the count starts again.
    ClearLog(rig->Text);
    EXPECT_EQ(rig->Text.WordCount, 0);
    rig->Text.WordBuffer.Clear();  // an empty word gives the blank and the line break alone
    CompleteWord(*rig, outlet);
    EXPECT_EQ(rig->Text.LogBuffer.View(), u" \r\n");
    EXPECT_EQ(rig->Text.WordCount, 1);
}

TEST(TextOutput, ALogOverItsLimitAsksToBeSavedAndIsEmptiedWhateverTheAnswer) {
    struct Case {
        const char* what;
        std::size_t before;  // characters already in the log
        bool answer;
        int prompts;
        int saves;
        std::size_t after;
        std::int32_t wordCount;
    };
    // The word "AB", its blank and its line break add five characters.
    const Case cases[] = {
        {"65500 after the word: no prompt", 65495, true, 0, 0, 65500, 1},
        {"65501, answered No: emptied all the same", 65496, false, 1, 0, 0, 0},
        {"65501, answered Yes: saved, then emptied", 65496, true, 1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        DecoderRig rig(0);
        RecordingOutlet outlet;
        outlet.PromptAnswer = c.answer;
        rig->Text.LogBuffer.Append(std::u16string(c.before, u'x'));
        rig->Text.WordBuffer.Append(u"AB");
        CompleteWord(*rig, outlet);
        EXPECT_EQ(outlet.PromptsAsked, c.prompts) << c.what;
        EXPECT_EQ(outlet.SaveLogCalls, c.saves) << c.what;
        EXPECT_EQ(rig->Text.LogBuffer.Length(), c.after) << c.what;
        EXPECT_EQ(rig->Text.WordCount, c.wordCount) << c.what;
        EXPECT_EQ(rig->Text.TickerLine.View(), u" ") << c.what;  // the blank comes in every case
        if (c.saves > 0) {
            EXPECT_EQ(outlet.SavedLog, std::u16string(65496, u'x') + u"AB \r\n");
        }
    }
}

TEST(TextOutput, TheLongestWordFitsIntoAFullLogBeforeTheTest) {
    DecoderRig rig(0);
    RecordingOutlet outlet;
    outlet.PromptAnswer = true;
    const std::u16string longest(WordBufferCapacity - 1, u'W');
    rig->Text.LogBuffer.Append(std::u16string(LogLimit, u'x'));
    rig->Text.WordBuffer.Append(longest);
    CompleteWord(*rig, outlet);
    ASSERT_EQ(outlet.SaveLogCalls, 1);
    EXPECT_EQ(outlet.SavedLog.size(), LogLimit + 99 + 3);
    EXPECT_EQ(outlet.SavedLog.substr(LogLimit), longest + u" \r\n");
}

TEST(TextOutput, AWordKeepsNinetyNineCharacters) {
    TextState text;
    for (int i = 0; i < 98; ++i) CompleteCharacterFor(text, u".");
    CompleteCharacterFor(text, u"----");  // "Ch" at 98: only the C fits
    EXPECT_EQ(text.WordBuffer.View(), std::u16string(98, u'E') + u"C");
    for (int i = 0; i < 20; ++i) CompleteCharacterFor(text, u".");
    EXPECT_EQ(text.WordBuffer.Length(), 99u);
    EXPECT_EQ(text.WordBuffer.CStr()[99], u'\0');
    // The large-type line still shows what arrived.
    EXPECT_EQ(text.TickerLine.View().back(), u'E');
}

TEST(TextOutput, ClearLogLeavesThePendingTextAndTheLine) {
    TextState text;
    text.ElementPattern.Append(u".-");
    text.WordBuffer.Append(u"CQ");
    text.TickerLine.Append(u"CQ CQ");
    text.LogBuffer.Append(u"DE \r\n");
    text.WordCount = 7;
    ClearLog(text);
    EXPECT_TRUE(text.LogBuffer.Empty());
    EXPECT_EQ(text.WordCount, 0);
    EXPECT_EQ(text.ElementPattern.View(), u".-");
    EXPECT_EQ(text.WordBuffer.View(), u"CQ");
    EXPECT_EQ(text.TickerLine.View(), u"CQ CQ");
}

}  // namespace
}  // namespace keylark
