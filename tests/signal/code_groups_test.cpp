#include "signal/code_groups.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <string>

#include "signal/morse_signal.h"

namespace keylark {
namespace {

// The shape of the text for a few counts: groups of five of the alphabet,
// one blank between two, none before or after.
TEST(CodeGroups, FiveOfTheAlphabetBetweenSingleBlanks) {
    for (const std::size_t count : {0U, 1U, 2U, 200U}) {
        const std::string text = CodeGroups(count, 7);
        ASSERT_EQ(text.size(), count == 0 ? 0 : count * 6 - 1) << count << " groups";
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (i % 6 == 5) {
                EXPECT_EQ(text[i], ' ') << "at " << i;
            } else {
                EXPECT_NE(GroupCharacters.find(text[i]), std::string::npos) << "at " << i;
            }
        }
    }
    // Every character of the alphabet has its Morse code.
    for (const char c : GroupCharacters) EXPECT_FALSE(PatternFor(c).empty()) << c;
}

// 1000 characters: every one of the 36 comes up, none far from its share of
// about 28 (a draw that missed the last character of the alphabet, or came
// back to the first, shows here).
TEST(CodeGroups, EveryCharacterAsLikelyAsTheOthers) {
    std::array<std::size_t, 256> seen{};
    for (const char c : CodeGroups(200, 3)) ++seen[static_cast<unsigned char>(c)];
    for (const char c : GroupCharacters) {
        const std::size_t n = seen[static_cast<unsigned char>(c)];
        EXPECT_GE(n, 12U) << c;
        EXPECT_LE(n, 48U) << c;
    }
}

TEST(CodeGroups, TheSeedFixesTheGroups) {
    EXPECT_EQ(CodeGroups(50, 1), CodeGroups(50, 1));
    EXPECT_NE(CodeGroups(50, 1), CodeGroups(50, 2));
    // More groups from the same seed go on from the same ones.
    EXPECT_EQ(CodeGroups(80, 5).substr(0, 50 * 6 - 1), CodeGroups(50, 5));
}

}  // namespace
}  // namespace keylark
