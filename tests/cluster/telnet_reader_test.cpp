/*
 * Feeds byte strings to a TelnetReader and checks the two things it puts into a TelnetInput:
 * finished lines of text, and the replies owed to the client. Each case runs whole and again in
 * pieces of one, two and three bytes, with the same result expected, so the reader has to keep its
 * place inside a line, a line ending or a command between calls. A last test floods it with one
 * overlong line.
 */
#include "cluster/telnet_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace keylark::cluster {
namespace {

using testing::ElementsAreArray;
using namespace std::string_literals;

const std::string Iac = "\xff";
const std::string Will = "\xfb", Wont = "\xfc", Do = "\xfd", Dont = "\xfe";
const std::string Sb = "\xfa", Se = "\xf0";
const std::string Echo = "\x01", Sga = "\x03", Ttype = "\x18", Naws = "\x1f";

// What the reader makes of bytes fed in pieces of the given size (0: at once).
TelnetInput Read(const std::string& bytes, std::size_t piece = 0) {
    TelnetReader reader;
    TelnetInput input;
    // One more than the size makes the loop below run at most once and keeps its step above zero,
    // even for empty input.
    if (piece == 0) piece = bytes.size() + 1;
    for (std::size_t at = 0; at < bytes.size(); at += piece) reader.Feed(std::string_view(bytes).substr(at, piece), input);
    return input;
}

TEST(TelnetReader, LinesAndNegotiationHoweverTheBytesAreSplit) {
    struct Case {
        const char* What;
        std::string Bytes;
        std::vector<std::string> Lines;
        std::string Replies;
    };
    // The s suffix keeps the zero bytes, at which a plain literal would end when converted to a
    // string. Literals are split after some hex escapes because a following letter such as C would
    // be read as another hex digit. In the delete case, three deletes meet the two letters AB: the
    // third finds nothing to remove, and CD starts a clean line.
    const std::vector<Case> cases = {
        {"every end of line a client sends", "k1abc\r\nsh/dx\rbye\nq\r\0x\r\n"s,
         {"k1abc", "sh/dx", "bye", "q", "x"}, ""},
        {"an unended line is kept for later", "k1a", {}, ""},
        {"empty lines count", "\r\n\n", {"", ""}, ""},
        {"backspace and delete take back", "K1AX\bBC\r\nAB\x7f\x7f\x7f" "CD\n", {"K1ABC", "CD"}, ""},
        {"control characters and bytes beyond ASCII are dropped", "K1\tA\x01" "B\x80\xc3\xa9" "C\n", {"K1ABC"}, ""},
        // What a telnet client offers and asks on connecting: refused, taken out of the text.
        {"offers refused", Iac + Will + Ttype + Iac + Will + Naws + "K1ABC\r\n", {"K1ABC"},
         Iac + Dont + Ttype + Iac + Dont + Naws},
        {"requests refused", Iac + Do + Echo + Iac + Do + Sga + "\n", {""}, Iac + Wont + Echo + Iac + Wont + Sga},
        {"refusals need no answer", Iac + Wont + Echo + Iac + Dont + Sga + "A\n", {"A"}, ""},
        {"subnegotiation skipped, IAC IAC inside it too",
         "K1" + Iac + Sb + Naws + "\x00\x50"s + Iac + Iac + "\x18" + Iac + Se + "ABC\n", {"K1ABC"}, ""},
        {"commands of one byte and a doubled IAC", "K1" + Iac + "\xf1" + Iac + "\xf6" + Iac + Iac + "ABC\n", {"K1ABC"},
         ""},
    };
    for (const Case& c : cases) {
        for (const std::size_t piece : {0, 1, 2, 3}) {
            const TelnetInput input = Read(c.Bytes, piece);
            EXPECT_THAT(input.Lines, ElementsAreArray(c.Lines)) << c.What << ", pieces of " << piece;
            EXPECT_EQ(input.Replies, c.Replies) << c.What << ", pieces of " << piece;
        }
    }
}

// A line of any length costs the node no more than its limit.
TEST(TelnetReader, LongLinesAreCut) {
    const std::string flood(100000, 'A');
    const TelnetInput input = Read(flood + "\r\nBYE\r\n", 1000);
    // The 99,000 or so letters beyond the limit must vanish, not spill over into further lines,
    // and BYE must still be read as a line of its own.
    ASSERT_EQ(input.Lines.size(), 2u);
    EXPECT_EQ(input.Lines[0], std::string(TelnetReader::MostLineLength, 'A'));
    EXPECT_EQ(input.Lines[1], "BYE");
}

}  // namespace
}  // namespace keylark::cluster
