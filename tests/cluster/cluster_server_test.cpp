// The node served in this process on 127.0.0.1, at a port of its own
// choosing, to real sockets: many clients, and clients that stall, flood it
// with commands or vanish.
#include "cluster/cluster_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "node_client.h"

namespace keylark::cluster {
namespace {

using testing::EndsWith;
using testing::HasSubstr;
using testing::StartsWith;

constexpr const char* Opening = "Please enter your callsign: ";
constexpr const char* Farewell = "The skimmer's input has ended and KEYLARK-1 closes. 73\r\n";

// The n-th spot line, as the skimmer hands it over (ended by '\n').
std::string Spot(int n) {
    char line[128];
    std::snprintf(line, sizeof line, "DX de KEYLARK-1: %9.1f  K1ABC      CW   18 dB  24 WPM  CQ  0102Z\n",
                  14000.0 + 0.1 * n);
    return line;
}

// The same, as a client receives it.
std::string Received(int n) {
    std::string line = Spot(n);
    line.pop_back();
    return line + "\r\n";
}

NodeSettings Loopback() {
    NodeSettings settings;
    settings.Address = {"127.0.0.1", 0};
    return settings;
}

// Connects and logs in as call; false if the node did not take it.
bool LogIn(NodeClient& client, const std::string& call) {
    if (!client.Connected() || client.ReadUntil(Opening) != Opening || !client.Send(call + "\r\n")) return false;
    return client.ReadUntil(call + " de KEYLARK-1 >\r\n").ends_with(" >\r\n");
}

TEST(ClusterServer, ListensOnAPortOfItsOwn) {
    ClusterServer node(Loopback());
    EXPECT_EQ(node.Address().Host, "127.0.0.1");
    EXPECT_GT(node.Address().Port, 0);
}

// Sixty clients at once, each with every spot in order, then the farewell
// and the close, once the node has sent what it was given.
TEST(ClusterServer, EverySpotToEveryClient) {
    ClusterServer node(Loopback());
    std::vector<std::unique_ptr<NodeClient>> clients;
    for (int i = 0; i < 60; ++i) {
        clients.push_back(std::make_unique<NodeClient>(node.Address().Port));
        ASSERT_TRUE(LogIn(*clients.back(), "K" + std::to_string(i % 10) + "AB" + static_cast<char>('A' + i / 10)));
    }
    std::string expected;
    for (int n = 0; n < 200; ++n) {
        node.Publish(Spot(n));
        expected += Received(n);
    }
    node.Close();
    for (std::size_t i = 0; i < clients.size(); ++i) {
        EXPECT_EQ(clients[i]->ReadToEnd(), expected + Farewell) << "client " << i;
        EXPECT_TRUE(clients[i]->Closed()) << "client " << i;
    }
}

TEST(ClusterServer, TheDialogueOverTheWire) {
    ClusterServer node(Loopback());
    const int port = node.Address().Port;

    NodeClient stranger(port);
    EXPECT_EQ(stranger.ReadUntil(Opening), Opening);
    stranger.Send("hello\r\n");
    EXPECT_EQ(stranger.ReadToEnd(), "Sorry, HELLO is not a callsign. 73\r\n");
    EXPECT_TRUE(stranger.Closed());

    // A telnet client's first words: an offer and a request, refused.
    NodeClient user(port);
    EXPECT_EQ(user.ReadUntil(Opening), Opening);
    user.Send("\xff\xfb\x18\xff\xfd\x01");
    EXPECT_EQ(user.ReadUntil("\xff\xfc\x01"), "\xff\xfe\x18\xff\xfc\x01");
    user.Send("k1abc\r\n");
    EXPECT_THAT(user.ReadUntil(">\r\n"), StartsWith("Hello K1ABC, this is KEYLARK-1"));
    user.Send("sh/dx\r\n");
    EXPECT_EQ(user.ReadUntil(">\r\n"),
              "Sorry, SH/DX is not supported: this node only sends spots.\r\nK1ABC de KEYLARK-1 >\r\n");
    node.Publish(Spot(1));
    EXPECT_EQ(user.ReadUntil("\r\n"), Received(1));
    user.Send("bye\r\n");
    EXPECT_EQ(user.ReadToEnd(), "73 de KEYLARK-1\r\n");
    EXPECT_TRUE(user.Closed());
}

// Beyond the most clients, one is told and let go; the others stay.
TEST(ClusterServer, AFullNodeSaysSo) {
    NodeSettings settings = Loopback();
    settings.MostClients = 2;
    ClusterServer node(settings);
    NodeClient first(node.Address().Port), second(node.Address().Port);
    ASSERT_EQ(first.ReadUntil(Opening), Opening);
    ASSERT_EQ(second.ReadUntil(Opening), Opening);
    NodeClient third(node.Address().Port);
    EXPECT_EQ(third.ReadToEnd(), "Sorry, KEYLARK-1 is serving as many clients as it can (2); try again later.\r\n");
    EXPECT_TRUE(third.Closed());
    second.Send("K2ABC\r\n");
    EXPECT_THAT(second.ReadUntil(">\r\n"), StartsWith("Hello K2ABC"));
}

// A client that stops reading is dropped once its queue is full; the one
// beside it, reading as spots come, has every one, and publishing never waits.
TEST(ClusterServer, AStalledClientIsDropped) {
    ClusterServer node(Loopback());
    NodeClient stalled(node.Address().Port, 4096), reading(node.Address().Port);
    ASSERT_TRUE(LogIn(stalled, "K1ABC"));
    ASSERT_TRUE(LogIn(reading, "K2ABC"));
    // Far more than the queue, the kernel's buffers on both sides and the
    // stalled client's window together, a hundred spots at a time.
    constexpr int Spots = 20000, Batch = 100;
    for (int first = 0; first < Spots; first += Batch) {
        std::string expected;
        for (int n = first; n < first + Batch; ++n) {
            node.Publish(Spot(n));
            expected += Received(n);
        }
        ASSERT_EQ(reading.ReadUntil(Received(first + Batch - 1)), expected) << "from spot " << first;
    }
    // Dropped before the node closes: what it reads now ends.
    const std::string late = stalled.ReadToEnd();
    EXPECT_TRUE(stalled.Closed());
    EXPECT_LT(late.size(), Spots * Received(0).size() / 4);
    node.Publish(Spot(Spots));
    EXPECT_EQ(reading.ReadUntil("\r\n"), Received(Spots));
}

// Commands sent without their answers being read fill the same queue.
TEST(ClusterServer, AFloodOfCommandsIsDropped) {
    ClusterServer node(Loopback());
    NodeClient flooding(node.Address().Port, 4096), reading(node.Address().Port);
    ASSERT_TRUE(LogIn(flooding, "K1ABC"));
    ASSERT_TRUE(LogIn(reading, "K2ABC"));
    std::string commands;
    for (int i = 0; i < 1000; ++i) commands += "sh/dx 30\r\n";
    std::string expected;
    int rounds = 0;
    // The node's end closes under the flood (a send then fails); at most 100 MB.
    while (rounds < 10000 && flooding.Send(commands)) {
        node.Publish(Spot(rounds));
        expected += Received(rounds);
        ++rounds;
    }
    EXPECT_LT(rounds, 10000);
    node.Publish(Spot(rounds));
    expected += Received(rounds);
    EXPECT_EQ(reading.ReadUntil(Received(rounds)), expected);
    EXPECT_THAT(flooding.ReadToEnd(), testing::Not(HasSubstr(Received(rounds))));
    EXPECT_TRUE(flooding.Closed());
}

// Clients that go at any time, before a word, midway through their
// callsign or with a reset, cost the others nothing.
TEST(ClusterServer, ClientsThatVanish) {
    ClusterServer node(Loopback());
    NodeClient staying(node.Address().Port);
    ASSERT_TRUE(LogIn(staying, "K1ABC"));
    std::string expected;
    for (int n = 0; n < 30; ++n) {
        {
            NodeClient gone(node.Address().Port);
            switch (n % 3) {
                case 0:
                    break;  // closes unasked
                case 1:
                    gone.Send("K2A");
                    gone.Vanish();
                    break;
                case 2:
                    ASSERT_TRUE(LogIn(gone, "K2ABC"));
                    node.Publish(Spot(1000 + n));
                    expected += Received(1000 + n);
                    gone.Vanish();
                    break;
            }
        }
        node.Publish(Spot(n));
        expected += Received(n);
    }
    node.Close();
    EXPECT_EQ(staying.ReadToEnd(), expected + Farewell);
}

// At the close a client that neither reads nor goes is given the drain time
// and no more: the close comes back.
TEST(ClusterServer, CloseIsNotHeldByAClientThatStays) {
    NodeSettings settings = Loopback();
    settings.DrainSeconds = 0.2;
    ClusterServer node(settings);
    NodeClient staying(node.Address().Port, 4096), asking(node.Address().Port);
    ASSERT_TRUE(LogIn(staying, "K1ABC"));
    for (int n = 0; n < 500; ++n) node.Publish(Spot(n));
    node.Close();
    EXPECT_THAT(asking.ReadToEnd(), StartsWith(Opening));
    EXPECT_TRUE(asking.Closed());
}

TEST(ClusterServer, AnAddressItCannotHave) {
    ClusterServer first(Loopback());
    const std::string port = std::to_string(first.Address().Port);
    struct Case {
        ListenAddress Address;
        std::string Message;
    };
    const Case cases[] = {
        {{"127.0.0.1", first.Address().Port}, "cannot listen on 127.0.0.1:" + port + ": Address already in use"},
        // A documentation address, on no interface of this machine.
        {{"192.0.2.1", 7300}, "cannot listen on 192.0.2.1:7300: Cannot assign requested address"},
    };
    for (const Case& c : cases) {
        NodeSettings settings;
        settings.Address = c.Address;
        try {
            ClusterServer node(settings);
            ADD_FAILURE() << c.Message;
        } catch (const ClusterError& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.Message));
        }
    }
}

}  // namespace
}  // namespace keylark::cluster
