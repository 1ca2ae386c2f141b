#include "skim/callsign.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "skim/spot_filter.h"

namespace keylark::skim {
namespace {

TEST(IsCallsign, ByStructure) {
    struct Case {
        const char* Word;
        bool Call;
    };
    const Case cases[] = {
        {"K1ABC", true},      {"W1AW", true},        {"AA1AA", true},    {"9A1AA", true},
        {"2E0ABC", true},     {"E71A", true},        {"DL1XYZ", true},   {"JA1ABCD", true},
        {"K1ABC/P", true},    {"K1ABC/M", true},     {"G4ABC/QRP", true}, {"K1ABC/MM", true},
        {"K1ABC/3", true},    {"DL/K1ABC", true},    {"VP2E/K1ABC", true}, {"F/G4ABC/P", true},
        {"CQ", false},        {"TEST", false},       {"DE", false},      {"5NN", false},
        {"599", false},       {"TU", false},         {"73", false},      {"QRZ", false},
        {"K1", false},        {"K1ABCDE", false},    {"ABC", false},     {"1AB2C", false},
        {"QK1ABC", false},    {"K1ABC/XYZ", false},  {"K1ABC/", false},  {"/K1ABC", false},
        {"K1ABC/P/P", false}, {"K1A1", false},       {"", false},        {"K1*BC", false},
        {"ABC1DE", false},    {"0A1AA", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsCallsign(c.Word), c.Call) << c.Word;
}

// The calls posted from a signal's words, one word a second.
std::vector<std::string> Posted(const std::string& words, const SpotRules& rules = {}) {
    CallsignWatch watch(rules);
    std::istringstream in(words);
    std::vector<std::string> posted;
    std::string w;
    std::int64_t tick = 0;
    while (in >> w) {
        Word word;
        for (const char c : w) word.Append(c);
        word.Tick = tick += 1000;
        if (const auto heard = watch.OnWord(word)) {
            posted.push_back(std::string(heard->Call.View()) + (heard->Context == SpotContext::Cq ? " CQ" : " DE"));
        }
    }
    return posted;
}

TEST(CallsignWatch, PostsACallGivenOutAndHeardTwice) {
    struct Case {
        const char* Words;
        std::vector<std::string> Posted;
    };
    const Case cases[] = {
        {"CQ TEST K1ABC K1ABC", {"K1ABC CQ"}},
        {"CQ CQ DE DL1XYZ DL1XYZ K", {"DL1XYZ DE"}},
        {"TEST G4ABC TEST G4ABC", {"G4ABC CQ"}},
        {"K2XYZ DE K1ABC K1ABC", {"K1ABC DE"}},
        // Noise in a weak signal's gaps: a lone E between, a CQ run into TEST.
        {"CQ TEST E K1ABC E K1ABC", {"K1ABC CQ"}},
        {"CQETEST DL1XYZ DL1XYZ", {"DL1XYZ CQ"}},
        // A running station's TU before its call, as it ends a contact.
        {"TU K1ABC E K1ABC", {"K1ABC CQ"}},
        {"CQ DE JH2BH OH2BH OH2BH", {"OH2BH DE"}},  // the first copy busted
        {"DE K1ABC K1ABD K1ABC", {"K1ABC DE"}},
        // Once only: a busted copy is never posted.
        {"CQ TEST K1ABC", {}},
        {"CQ TEST K1ABC TEST K1ABD", {}},
        // Heard twice, but never given out: the other station's call.
        {"K1ABC 5NN 15 K1ABC TU", {}},
        {"CQ DE K1ABC K1ABC K2XYZ K2XYZ", {"K1ABC DE"}},
        {"K2XYZ DE K1ABC GM K2XYZ DE K1ABC K", {"K1ABC DE"}},
        // Weak signals: the second copy busted, the call confirmed after
        // TU; CQ or TEST with a letter lost or changed.
        {"CQ TEST K1ABC K1ABE K2XYZ 5NN 15 TU K1ABC", {"K1ABC CQ"}},
        {"TST K1ABC K1ABC", {"K1ABC CQ"}},
        {"NQ DL1XYZ DL1XYZ", {"DL1XYZ CQ"}},
        // A long gap inside a call: the parts run together are the call.
        {"CQ TEST JA5NNX J A5NNX", {"JA5NNX CQ"}},
        {"CQ TEST JA5NNX JA5 NNX", {"JA5NNX CQ"}},
        {"CQ TEST JA5 NNX", {}},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> posted = Posted(c.Words);
        EXPECT_EQ(posted.size(), c.Posted.size()) << c.Words;
        for (std::size_t i = 0; i < std::min(posted.size(), c.Posted.size()); ++i) {
            EXPECT_EQ(posted[i], c.Posted[i]) << c.Words;
        }
    }
}

// Each rule for weak signals alone posts what the others do not.
TEST(CallsignWatch, EachRuleForWeakSignalsCanBeTurnedOff) {
    struct Case {
        const char* Words;
        SpotRules Rules;
        std::size_t Posted;
    };
    const Case cases[] = {
        {"TST K1ABC K1ABC", {true, false, false}, 1},
        {"TST K1ABC K1ABC", {false, true, true}, 0},
        {"K1ABC 5NN TU K1ABC", {false, true, false}, 1},
        {"K1ABC 5NN TU K1ABC", {true, false, true}, 0},
        {"TEST K1ABC K1 ABC", {false, false, true}, 1},
        {"TEST K1ABC K1 ABC", {true, true, false}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Posted(c.Words, c.Rules).size(), c.Posted) << c.Words;
}

TEST(CallsignWatch, ForgetsACallHeardLongAgo) {
    CallsignWatch watch;
    auto word = [](const char* text, std::int64_t tick) {
        Word w;
        for (const char* c = text; *c != '\0'; ++c) w.Append(*c);
        w.Tick = tick;
        return w;
    };
    EXPECT_FALSE(watch.OnWord(word("K1ABC", 0)));
    EXPECT_FALSE(watch.OnWord(word("TEST", 200000)));
    EXPECT_FALSE(watch.OnWord(word("K1ABC", 200500)));  // 200 s later: no confirmation
    EXPECT_TRUE(watch.OnWord(word("K1ABC", 201000)));
}

TEST(SpotFilter, OncePerCallAndFrequencyInTheTime) {
    SpotFilter filter(600.0);
    EXPECT_TRUE(filter.Admit("K1ABC", 14025300.0, 10.0));
    EXPECT_FALSE(filter.Admit("K1ABC", 14025500.0, 300.0));  // the same frequency
    EXPECT_TRUE(filter.Admit("K1ABC", 14027300.0, 300.0));   // moved
    EXPECT_TRUE(filter.Admit("K2XYZ", 14025300.0, 300.0));   // another call
    EXPECT_TRUE(filter.Admit("K1ABC", 14025300.0, 611.0));   // ten minutes on
    EXPECT_THROW(SpotFilter(-1.0), std::invalid_argument);
}

}  // namespace
}  // namespace keylark::skim
