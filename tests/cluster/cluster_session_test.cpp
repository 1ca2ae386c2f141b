// The node's dialogue and each client's queue, without sockets.
#include "cluster/cluster_session.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cluster/cluster_client.h"

namespace keylark::cluster {
namespace {

using testing::HasSubstr;
using testing::StartsWith;

constexpr const char* Greeting = "Hello K1ABC, this is KEYLARK-1: CW spots from the skimmer, as they are heard.\r\n";
constexpr const char* Prompt = "K1ABC de KEYLARK-1 >\r\n";
// Ends in CR LF already, as the queue is expected to pass it on unchanged.
constexpr const char* Spot = "DX de KEYLARK-1:   14025.7  DL1XYZ     CW   18 dB  24 WPM  CQ  0102Z\r\n";

// Each case feeds its lines to a fresh session, then checks the last answer and the state it
// leaves.
TEST(ClusterSession, Dialogue) {
    enum class After { AskingCall, LoggedIn, Ended };
    struct Case {
        const char* What;
        std::vector<std::string> Lines;
        std::string Answer;  // to the last line
        After State;
    };
    const std::vector<Case> cases = {
        {"a callsign logs in", {"k1abc"}, std::string(Greeting) + Prompt, After::LoggedIn},
        {"blanks around it", {"  K1ABC\t"}, std::string(Greeting) + Prompt, After::LoggedIn},
        {"with a station's number", {"dl1xyz-2"}, "Hello DL1XYZ-2, this is KEYLARK-1: CW spots from the skimmer, "
                                                  "as they are heard.\r\nDL1XYZ-2 de KEYLARK-1 >\r\n", After::LoggedIn},
        {"an empty line asks again", {""}, "Please enter your callsign: ", After::AskingCall},
        {"a word that is no callsign", {"hello"}, "Sorry, HELLO is not a callsign. 73\r\n", After::Ended},
        {"a number too long", {"K1ABC-123"}, "Sorry, K1ABC-123 is not a callsign. 73\r\n", After::Ended},
        {"two words", {"K1ABC K2XYZ"}, "Sorry, K1ABC K2XYZ is not a callsign. 73\r\n", After::Ended},
        {"a long refusal is cut", {std::string(200, 'X')}, "Sorry, " + std::string(20, 'X') + " is not a callsign. 73\r\n",
         After::Ended},
        {"bye", {"K1ABC", "bye"}, "73 de KEYLARK-1\r\n", After::Ended},
        {"QUIT, after more", {"K1ABC", "", "QUIT now"}, "73 de KEYLARK-1\r\n", After::Ended},
        {"nothing after the end", {"K1ABC", "bye", "K1ABC"}, "", After::Ended},
        {"an empty line prompts", {"K1ABC", ""}, Prompt, After::LoggedIn},
        {"other commands", {"K1ABC", "sh/dx 20"},
         std::string("Sorry, SH/DX is not supported: this node only sends spots.\r\n") + Prompt, After::LoggedIn},
        {"a login again is a command too", {"K1ABC", "k2xyz"},
         std::string("Sorry, K2XYZ is not supported: this node only sends spots.\r\n") + Prompt, After::LoggedIn},
    };
    for (const Case& c : cases) {
        ClusterSession session("KEYLARK-1");
        std::string answer;
        // Each answer overwrites the one before, so a case that ends with an unanswered line
        // expects an empty string.
        for (const std::string& line : c.Lines) answer = session.OnLine(line);
        EXPECT_EQ(answer, c.Answer) << c.What;
        // The two flags together tell the three states apart: both are false while the callsign is
        // asked for, only TakesSpots is true after login, and only Ended after the end.
        EXPECT_EQ(session.TakesSpots(), c.State == After::LoggedIn) << c.What;
        EXPECT_EQ(session.Ended(), c.State == After::Ended) << c.What;
    }
    EXPECT_EQ(ClusterSession::Opening(), "Please enter your callsign: ");
}

TEST(ClusterSession, TheNodeClosing) {
    ClusterSession session("KEYLARK-1");
    // Logged in first, so that TakesSpots turning false below is a change made by Close.
    session.OnLine("K1ABC");
    EXPECT_EQ(session.Close(), "The skimmer's input has ended and KEYLARK-1 closes. 73\r\n");
    EXPECT_TRUE(session.Ended());
    EXPECT_FALSE(session.TakesSpots());
}

// All of what is queued goes in order, in whatever pieces the socket takes.
std::string SendAll(ClusterClient& client, std::size_t piece) {
    std::string sent;
    // Ends only because Sent takes each piece off the queue, so piece must be above zero.
    while (!client.Unsent().empty()) {
        const std::string_view unsent = client.Unsent().substr(0, piece);
        // Copied before Sent is called, since the view may point at bytes which that call
        // discards.
        sent += unsent;
        client.Sent(unsent.size());
    }
    return sent;
}

TEST(ClusterClient, SpotsOnceLoggedInInOrder) {
    ClusterClient client("KEYLARK-1");
    client.OnSpot(Spot);  // still asking for the callsign: not for this client
    // The opening is queued without anything being received. Its 28 bytes go out in four pieces of
    // 7, and the spot offered before login is not among them.
    EXPECT_EQ(SendAll(client, 7), "Please enter your callsign: ");
    // What telnet asks on the way is refused before the answer.
    client.OnReceived("\xff\xfd\x01K1A");
    // The callsign comes in two parts and counts as a line only now, so K1A alone must not be
    // answered.
    client.OnReceived("BC\r\n");
    EXPECT_EQ(SendAll(client, 5), std::string("\xff\xfc\x01") + Greeting + Prompt);
    std::string spots;
    for (int i = 0; i < 3; ++i) {
        client.OnSpot(Spot);
        spots += Spot;
    }
    EXPECT_EQ(SendAll(client, 100), spots);
    // Both lines arrive together, but the first ends the session: neither the second nor the spot
    // after it may add to the farewell.
    client.OnReceived("bye\r\nK1ABC\r\n");
    client.OnSpot(Spot);
    EXPECT_EQ(SendAll(client, 100), "73 de KEYLARK-1\r\n");
    EXPECT_TRUE(client.Ended());
    // A client that says goodbye has ended without overflowing; the two are told apart.
    EXPECT_FALSE(client.Overflowed());
}

TEST(ClusterClient, TheNodeClosingIsToldOnce) {
    ClusterClient client("KEYLARK-1");
    client.OnNodeClosing();
    client.OnNodeClosing();
    // The client was never logged in and had not yet been sent its opening, so both texts wait in
    // order, the farewell once.
    EXPECT_EQ(SendAll(client, 1000),
              "Please enter your callsign: The skimmer's input has ended and KEYLARK-1 closes. 73\r\n");
    EXPECT_TRUE(client.Ended());
}

// A client that stops reading is let go when 64 KiB wait for it; one that
// reads keeps up however long it stays.
TEST(ClusterClient, DroppedWhenItsQueueIsFull) {
    const std::size_t spotBytes = std::string_view(Spot).size();
    ClusterClient reading("KEYLARK-1"), stalled("KEYLARK-1");
    for (ClusterClient* c : {&reading, &stalled}) {
        c->OnReceived("K1ABC\r\n");
        // Empties the opening and the greeting from both queues, or they would take room from the
        // spots counted below.
        SendAll(*c, 1000);
    }
    // A spot is 70 bytes, so 64 KiB hold 936 of them, 65520 bytes, and the 16 left over are too
    // few for another.
    const std::size_t fit = ClusterClient::MostQueuedBytes / spotBytes;
    // Ten times the limit passes through the reading client, which shows that the limit is on what
    // waits and not on the total sent. The stalled one gets just the first 936 spots.
    for (std::size_t i = 0; i < 10 * fit; ++i) {
        reading.OnSpot(Spot);
        ASSERT_EQ(SendAll(reading, 1500), Spot);
        if (i < fit) stalled.OnSpot(Spot);
    }
    EXPECT_FALSE(reading.Overflowed());
    EXPECT_FALSE(stalled.Overflowed());
    EXPECT_EQ(stalled.Unsent().size(), fit * spotBytes);
    // One spot's worth taken at last makes room for one more, and no more.
    stalled.Sent(spotBytes);
    stalled.OnSpot(Spot);
    EXPECT_FALSE(stalled.Overflowed());
    // The queue is back at 65520 bytes, and 70 more would make 65590, above 65536.
    stalled.OnSpot(Spot);
    EXPECT_TRUE(stalled.Overflowed());
    // Overflowing discards the whole queue, and the spot offered next must not start it again.
    EXPECT_TRUE(stalled.Unsent().empty());
    stalled.OnSpot(Spot);
    EXPECT_TRUE(stalled.Unsent().empty());
}

// Commands sent faster than their answers are read fill the same queue.
TEST(ClusterClient, AFloodOfCommandsIsDroppedToo) {
    ClusterClient client("KEYLARK-1");
    client.OnReceived("K1ABC\r\n");
    std::string flood;
    for (int i = 0; i < 100; ++i) flood += "sh/dx\r\n";
    // Nothing is taken from the queue here. Each command adds 82 bytes of refusal and prompt, so a
    // round adds 8200 and the eighth passes 64 KiB. The bound of 100 rounds makes a client that
    // never overflows fail the test instead of hanging it.
    for (int round = 0; round < 100 && !client.Overflowed(); ++round) client.OnReceived(flood);
    EXPECT_TRUE(client.Overflowed());
    EXPECT_THAT(std::string(client.Unsent()), testing::IsEmpty());
}

}  // namespace
}  // namespace keylark::cluster
