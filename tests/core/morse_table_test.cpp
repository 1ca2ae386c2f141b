#include "core/morse_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace keylark {
namespace {

TEST(MorseTable, RowsSitInTheirFixedOrder) {
    struct Case {
        std::size_t row;
        const char16_t* pattern;
        const char16_t* text;
    };
    const Case cases[] = {
        {0, u".-", u"A"},        // the first row
        {1, u".-.-", u"A:"},     // letters outside A to Z are two plain characters
        {5, u"----", u"Ch"},     //
        {7, u".", u"E"},         //
        {25, u"-", u"T"},        //
        {42, u"-----", u"0"},    // digits after the letters
        {43, u".-.-.-", u"."},   // six elements
        {49, u"-..-.", u"/"},    //
        {50, u"-.--.-", u"("},   // an opening parenthesis, and no closing one
        {51, u".-..-.", u"\""},  // the last row
    };
    ASSERT_EQ(MorseTable.size(), 52u);
    for (const Case& c : cases) {
        EXPECT_EQ(MorseTable[c.row].Pattern, c.pattern) << c.row;
        EXPECT_EQ(MorseTable[c.row].Text, c.text) << c.row;
    }
}

TEST(MorseTable, PatternsAreUniqueDotsAndDashesOfOneToSixElements) {
    std::set<std::u16string_view> seen;
    for (const MorseRow& row : MorseTable) {
        EXPECT_TRUE(seen.insert(row.Pattern).second)
            << std::string(row.Text.begin(), row.Text.end());
        EXPECT_GE(row.Pattern.size(), 1u);
        EXPECT_LE(row.Pattern.size(), 6u);
        EXPECT_EQ(row.Pattern.find_first_not_of(u".-"), std::u16string_view::npos);
        EXPECT_GE(row.Text.size(), 1u);
        EXPECT_LE(row.Text.size(), 2u);
    }
}

TEST(MorseTable, LookUpMatchesWholePatternsOnly) {
    struct Case {
        const char16_t* pattern;
        const char16_t* text;  // nullptr: no row
    };
    const Case cases[] = {
        {u"-..-.", u"/"},       //
        {u"----", u"Ch"},       //
        {u"-.--.", nullptr},    // five elements with no row of their own
        {u".-.", u"R"},         // not the prefix of ".-.-" (A:) nor of ".-..": the whole pattern
        {u".-.-.-.", nullptr},  // seven elements never match
        {u"", nullptr},
    };
    for (const Case& c : cases) {
        const auto found = LookUpPattern(c.pattern);
        if (c.text == nullptr) {
            EXPECT_FALSE(found.has_value());
        } else {
            ASSERT_TRUE(found.has_value());
            EXPECT_EQ(*found, c.text);
        }
    }
}

}  // namespace
}  // namespace keylark
