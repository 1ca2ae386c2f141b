#include "adaptive/opening_hold.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace keylark::adaptive {
namespace {

// What reaches the sink: a dot per character of one element, "/" per word end.
class Written : public ElementSink {
  public:
    void OnCharacter(ElementPattern) override { text += '.'; }
    void OnWordEnd() override { text += '/'; }
    std::string text;
};

ElementPattern Dot() {
    ElementPattern pattern;
    pattern.Append(false);
    return pattern;
}

// Characters ending at ticks 100, 200 and 300, word ends after the first
// and the third: released from a tick, only what ended since then comes
// out, with the word ends between and after, never one before them.
TEST(OpeningHold, ReleasesWhatEndedSinceTheTickWithItsWordEnds) {
    const struct {
        std::int64_t Since;
        const char* Expected;
    } cases[] = {{0, "./../"}, {150, "../"}, {250, "./"}, {350, ""}};
    for (const auto& c : cases) {
        OpeningHold hold;
        hold.WordEnd();  // nothing held yet: no word to end
        hold.Character(Dot(), 100);
        hold.WordEnd();
        hold.WordEnd();
        hold.Character(Dot(), 200);
        hold.Character(Dot(), 300);
        hold.WordEnd();
        Written written;
        hold.Release(written, c.Since);
        EXPECT_EQ(written.text, c.Expected) << "since " << c.Since;
        Written again;
        hold.Release(again, 0);
        EXPECT_EQ(again.text, "") << "released twice";
    }
}

// A hold that is never released keeps only the newest characters, and a
// cleared one nothing.
TEST(OpeningHold, KeepsTheNewestWhenFullAndNothingOnceCleared) {
    OpeningHold hold;
    for (std::int64_t tick = 1; tick <= 1000; ++tick) hold.Character(Dot(), tick);
    Written written;
    hold.Release(written, 0);
    EXPECT_GT(written.text.size(), 0U);
    EXPECT_LT(written.text.size(), 100U);
    hold.Character(Dot(), 2000);
    hold.Clear();
    Written cleared;
    hold.Release(cleared, 0);
    EXPECT_EQ(cleared.text, "");
}

}  // namespace
}  // namespace keylark::adaptive
