#include "adaptive/adaptive_timing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "printed_text.h"
#include "signal/morse_signal.h"

namespace keylark::adaptive {
namespace {

// Runs of key-down and key-up straight into the timing, one step a millisecond.
class Key {
  public:
    explicit Key(AdaptiveTiming& timing) : timing_(timing) {}

    void Run(bool down, double ticks) {
        for (long i = std::lround(ticks); i > 0; --i) timing_.Step(down);
    }

    // Keys the text with every run as long as stretch(dots, index) says.
    void Text(std::string_view text, double dotTicks, double characterGapDots = 3.0,
              double wordGapDots = 7.0,
              const std::function<double(double, int)>& stretch = nullptr) {
        int index = 0;
        auto run = [&](bool down, double dots) {
            const double scale = stretch ? stretch(dots, index++) : 1.0;
            Run(down, dots * dotTicks * scale);
        };
        bool first = true, wordEnded = false;
        for (const char c : text) {
            if (c == ' ') {
                wordEnded = true;
                continue;
            }
            if (!first) run(false, wordEnded ? wordGapDots : characterGapDots);
            first = false;
            wordEnded = false;
            const std::u16string_view pattern = PatternFor(c);
            for (std::size_t i = 0; i < pattern.size(); ++i) {
                if (i > 0) run(false, 1.0);
                run(true, pattern[i] == u'-' ? 3.0 : 1.0);
            }
        }
    }

  private:
    AdaptiveTiming& timing_;
};

struct Fixture {
    test::PrintedText sink;
    AdaptiveTiming timing{sink};
    Key key{timing};

    std::string Finish() {
        key.Run(false, 3000.0);
        timing.EndOfSignal();
        return sink.text;
    }
};

constexpr std::string_view Message = "CQ CQ DE W1XYZ K THE QUICK BROWN FOX 1234567890 /?.,";

TEST(AdaptiveTiming, CopiesEverySpeedFromTheFirstCharacter) {
    for (const double dotTicks : {20.0, 60.0, 240.0}) {  // 60, 20 and 5 WPM
        Fixture f;
        f.key.Run(false, 500.0);
        f.key.Text(Message, dotTicks);
        EXPECT_EQ(f.Finish(), std::string(Message) + " ") << dotTicks;
        EXPECT_NEAR(f.timing.UnitTicks(), dotTicks, 0.05 * dotTicks);
    }
}

TEST(AdaptiveTiming, CopiesHandSentTimingAndFarnsworthSpacing) {
    // Every run up to 20 % long or short, from a fixed sequence.
    std::uint32_t state = 12345;
    const auto jitter = [&](double, int) {
        state = state * 1664525U + 1013904223U;
        return 1.0 + 0.2 * (2.0 * (state >> 8) / 16777216.0 - 1.0);
    };
    Fixture hand;
    hand.key.Run(false, 500.0);
    hand.key.Text(Message, 60.0, 3.0, 7.0, jitter);
    EXPECT_EQ(hand.Finish(), std::string(Message) + " ");

    // 25 WPM characters spaced as 10 WPM: the first wide gap may still read
    // as a word end, before a second one shows how wide the spacing is.
    Fixture farnsworth;
    farnsworth.key.Run(false, 500.0);
    farnsworth.key.Text(Message, 48.0, 9.0, 21.0);
    const std::string text = farnsworth.Finish();
    EXPECT_THAT(text, testing::AnyOf(std::string(Message) + " ",
                                     "C " + std::string(Message.substr(1)) + " "));
}

TEST(AdaptiveTiming, FollowsASpeedChangeWithinAFewCharacters) {
    for (const auto& [from, to] : {std::pair{80.0, 40.0}, std::pair{40.0, 80.0}}) {
        Fixture f;
        f.key.Run(false, 500.0);
        f.key.Text(Message, from);
        f.key.Run(false, 7.0 * to);
        f.key.Text(Message, to);
        const std::string text = f.Finish();
        // The second copy is right from its sixth character on.
        ASSERT_GE(text.size(), Message.size() - 5) << text;
        EXPECT_EQ(text.substr(text.size() - (Message.size() - 4)),
                  std::string(Message.substr(5)) + " ")
            << from << " to " << to << ": " << text;
    }
}

TEST(AdaptiveTiming, TakesFlickersAsPartOfTheRunAroundThem) {
    Fixture f;
    f.key.Run(false, 500.0);
    f.key.Text("TEST", 60.0);
    f.key.Run(false, 420.0);
    // D: a dash that drops out for 5 ms, then two dots with a 5 ms spike between.
    f.key.Run(true, 90.0);
    f.key.Run(false, 5.0);
    f.key.Run(true, 85.0);
    f.key.Run(false, 60.0);
    f.key.Run(true, 60.0);
    f.key.Run(false, 28.0);
    f.key.Run(true, 5.0);
    f.key.Run(false, 27.0);
    f.key.Run(true, 60.0);
    EXPECT_EQ(f.Finish(), "TEST D ");
}

// After a pause, one or two clicks (a receiver's noise as the sending stops)
// print nothing; sending after a pause prints from its first character.
TEST(AdaptiveTiming, AfterAPauseALoneClickPrintsNothing) {
    Fixture f;
    f.key.Run(false, 500.0);
    f.key.Text("TEST", 60.0);
    f.key.Run(false, 2000.0);
    f.key.Run(true, 40.0);
    f.key.Run(false, 300.0);
    f.key.Run(true, 70.0);
    f.key.Run(false, 2000.0);
    f.key.Text("EL OK", 60.0);
    EXPECT_EQ(f.Finish(), "TEST EL OK ");
}

TEST(AdaptiveTiming, ACarrierPrintsNothingAndDropsWhatItInterrupts) {
    Fixture f;
    f.key.Run(false, 500.0);
    f.key.Text("TEST", 60.0);
    f.key.Run(false, 420.0);
    f.key.Text("A", 60.0);  // half a character
    f.key.Run(false, 60.0);
    f.key.Run(true, 5000.0);
    f.key.Run(false, 420.0);
    f.key.Text("OK", 60.0);
    EXPECT_EQ(f.Finish(), "TEST OK ");
}

}  // namespace
}  // namespace keylark::adaptive
