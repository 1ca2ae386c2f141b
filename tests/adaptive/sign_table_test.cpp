#include "adaptive/sign_table.h"

#include <gtest/gtest.h>

#include <string_view>

namespace keylark::adaptive {
namespace {

ElementPattern Pattern(std::string_view elements) {
    ElementPattern p;
    for (const char e : elements) p.Append(e == '-');
    return p;
}

TEST(SignTable, ReadsTheTableAndTheSignsItLacks) {
    struct Case {
        std::string_view pattern;
        std::string_view punctuation;
        std::string_view prosigns;
    };
    const Case cases[] = {
        {".-", "A", "A"},           {"----", "Ch", "Ch"},  // the table's two-character texts stay
        {".-.-", "A:", "A:"},    // a table row wins over any procedure signal
        {"-.--.-", "(", "("},    // the table's row, not a closing parenthesis
        {".-.-.-", ".", "."},    // six elements
        {".-.-.", "+", "<AR>"},  // the two readings the option chooses between
        {"-...-", "=", "<BT>"},     {".-...", "&", "<AS>"},
        {"...-.-", "<SK>", "<SK>"},  // procedure signals with no other reading
        {"-.--.", "<KN>", "<KN>"},  {"..--.-", "*", "*"},  // nothing known
        {"-------", "*", "*"},                             // seven elements, nothing known
        {"........", "*", "*"},                            // longer than any pattern with a text
    };
    const SignTable punctuation(SignReading::Punctuation);
    const SignTable prosigns(SignReading::Prosigns);
    for (const Case& c : cases) {
        EXPECT_EQ(punctuation.Look(Pattern(c.pattern)), c.punctuation) << c.pattern;
        EXPECT_EQ(prosigns.Look(Pattern(c.pattern)), c.prosigns) << c.pattern;
    }
}

TEST(SignTable, APatternStopsGrowingPastTheLongestText) {
    const ElementPattern p = Pattern("................");
    EXPECT_EQ(p.Length, MaxPatternElements + 1);
    EXPECT_EQ(SignTable(SignReading::Punctuation).Look(p), "*");
}

}  // namespace
}  // namespace keylark::adaptive
