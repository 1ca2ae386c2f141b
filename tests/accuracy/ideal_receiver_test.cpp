#include "bench/accuracy/ideal_receiver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "signal/code_groups.h"
#include "signal/morse_signal.h"

namespace keylark::accuracy {
namespace {

// Whether each dot-length slot of the text's keying is key-down, worked out
// from the Morse patterns: an element gap is one slot, a character gap three,
// a word gap seven.
std::vector<bool> KeyDownSlots(const std::string& text) {
    std::vector<bool> slots;
    bool wordEnded = false;
    for (const char c : text) {
        if (c == ' ') {
            wordEnded = true;
            continue;
        }
        if (!slots.empty()) slots.insert(slots.end(), wordEnded ? 7 : 3, false);
        wordEnded = false;
        bool first = true;
        for (const char16_t element : PatternFor(c)) {
            if (!first) slots.push_back(false);
            first = false;
            slots.insert(slots.end(), element == u'-' ? 3 : 1, true);
        }
    }
    return slots;
}

struct Keyed {
    std::vector<std::int16_t> Samples;
    ReceiverIsTold Told;
};

Keyed Key(const std::string& text, double wpm, double toneHz, double snrDb, std::uint32_t seed) {
    SignalOptions options;
    options.WordsPerMinute = wpm;
    options.ToneHz = toneHz;
    options.Amplitude = 0.03;
    options.SnrDb = snrDb;
    options.Seed = seed;
    const MorseKeyer keyer(text, options);
    return {KeyText(text, options),
            {toneHz, 8000.0, keyer.KeyingSlots(), keyer.TonePeak(), keyer.NoiseDeviation()}};
}

// Well above the noise the best sequence is the sent one, letter for letter
// and blank for blank: at slow, usual and fast speeds (35 WPM has slots of a
// fraction of a sample more or less than 274), at either end of the tones.
TEST(IdealReceiver, CopiesEveryGroupWellAboveTheNoise) {
    struct Case {
        double wpm, toneHz, snrDb;
    };
    const Case cases[] = {{12, 900, 6}, {20, 500, 6}, {35, 737.5, 6}};
    for (const Case& c : cases) {
        const std::string text = CodeGroups(30, static_cast<std::uint32_t>(c.wpm));
        const Keyed keyed = Key(text, c.wpm, c.toneHz, c.snrDb, 5);
        ASSERT_EQ(keyed.Told.Slots.Count, KeyDownSlots(text).size());
        EXPECT_EQ(IdealCopy(keyed.Samples, keyed.Told), text) << c.wpm << " WPM";
    }
}

// Through the dot-length filter a key-down slot's tone stands over the noise
// by the S/N in 500 Hz and 10 log10(500 Hz x the dot's length): 14.8 dB at
// 20 WPM, 12.3 dB at 35. The told figure is exactly that; the measured one
// falls short by the soft key edges' share of a dot (about 0.1 dB at 20 WPM,
// 0.2 dB at 35), and noise alone measures 1.
TEST(IdealReceiver, ADotStandsOverTheNoiseAsTheSnrIn500HzSays) {
    struct Case {
        double wpm, snrDb;
    };
    const Case cases[] = {{20, 0}, {35, -3}};
    for (const Case& c : cases) {
        const std::string text = CodeGroups(100, 9);
        const Keyed keyed = Key(text, c.wpm, 640, c.snrDb, 9);
        const std::vector<SlotEnergy> slots = SlotEnergies(keyed.Samples, keyed.Told);
        const std::vector<bool> keyDown = KeyDownSlots(text);
        ASSERT_EQ(slots.size(), keyDown.size());
        double down = 0, up = 0, told = 0;
        std::size_t downs = 0;
        for (std::size_t k = 0; k < slots.size(); ++k) {
            (keyDown[k] ? down : up) += slots[k].Measured;
            if (keyDown[k]) told += slots[k].OfTone;
            downs += keyDown[k];
        }
        down /= static_cast<double>(downs);
        up /= static_cast<double>(slots.size() - downs);
        told /= static_cast<double>(downs);
        const double expectedDb = c.snrDb + 10.0 * std::log10(500.0 * 1.2 / c.wpm);
        EXPECT_NEAR(10.0 * std::log10(told), expectedDb, 0.01) << c.wpm << " WPM";
        EXPECT_NEAR(10.0 * std::log10(down - up), expectedDb - 0.15, 0.2) << c.wpm << " WPM";
        EXPECT_NEAR(up, 1.0, 0.05) << c.wpm << " WPM";
    }
}

// The slots as the keying of a text would give them without noise: each
// key-down slot's mix the tone's own, at one phase, each key-up slot's none.
std::vector<SlotEnergy> CleanSlots(const std::string& text) {
    constexpr double OfTone = 4.0;
    std::vector<SlotEnergy> slots;
    for (const bool down : KeyDownSlots(text)) slots.push_back({down ? OfTone : 0.0, OfTone, down ? 2.0 * OfTone : 0.0});
    return slots;
}

// The sequence read is always signs of the table with their gaps: the mix
// of one slot decides only between readings that are.
TEST(IdealReceiver, ReadsOnlySignsWithTheirGaps) {
    struct Case {
        const char* sent;
        std::size_t slot;  // the slot given another mix
        double mix;        // as a share of a clean key-down slot's
        const char* read;
    };
    const Case cases[] = {
        // every sign, and word gaps as blanks
        {"ABCDE FGHIJ KLMNO PQRST UVWXY Z0123 45678 9", 0, 1.0,
         "ABCDE FGHIJ KLMNO PQRST UVWXY Z0123 45678 9"},
        // dot, gap, dot against a dash: the middle slot decides
        {"I", 1, 0.0, "I"},
        {"I", 1, 1.0, "T"},
        // a gap between two dashes weakly key-down: seven slots key-down are no
        // element, so the dashes stay apart
        {"0", 3, 0.5, "0"},
        // a mark two slots long is no element: the dot and the gap stay
        {"EE", 1, 0.5, "EE"},
        // but a character gap's middle key-down makes an S of the two dots
        {"EE", 2, 0.5, "S"},
        // a word gap's middle slot key-down makes two character gaps around an E
        {"E E", 4, 1.0, "EEE"},
    };
    for (const Case& c : cases) {
        std::vector<SlotEnergy> slots = CleanSlots(c.sent);
        slots[c.slot].Weighed = c.mix * 2.0 * slots[c.slot].OfTone;
        EXPECT_EQ(BestText(slots), c.read) << c.sent << ", slot " << c.slot;
    }
    EXPECT_EQ(BestText(std::span<const SlotEnergy>{}), "");
}

TEST(IdealReceiver, RefusesASignalWithoutNoise) {
    SignalOptions clean;
    const MorseKeyer keyer("E", clean);
    const ReceiverIsTold told{700, 8000, keyer.KeyingSlots(), keyer.TonePeak(), 0.0};
    EXPECT_THROW(SlotEnergies(KeyText("E", clean), told), std::invalid_argument);
}

}  // namespace
}  // namespace keylark::accuracy
