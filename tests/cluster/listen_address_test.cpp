/*
 * Runs a table of address texts through ParseListenAddress and, where one should parse, compares
 * the host and port and then the text Describe makes of them. The host is held without brackets,
 * so [::1]:7300 gives ::1 and Describe has to put the brackets back. A bare port comes back from
 * Describe with its host written out.
 */
#include "cluster/listen_address.h"

#include <gtest/gtest.h>

namespace keylark::cluster {
namespace {

TEST(ListenAddress, ParsedAndDescribed) {
    struct Case {
        const char* Text;
        bool Valid;
        const char* Host;
        int Port;
        const char* Described;
    };
    const Case cases[] = {
        {"7300", true, "127.0.0.1", 7300, "127.0.0.1:7300"},  // the loopback address unless given
        {"0", true, "127.0.0.1", 0, "127.0.0.1:0"},
        {"65535", true, "127.0.0.1", 65535, "127.0.0.1:65535"},
        {"0.0.0.0:7300", true, "0.0.0.0", 7300, "0.0.0.0:7300"},
        {"localhost:23", true, "localhost", 23, "localhost:23"},
        {"[::1]:7300", true, "::1", 7300, "[::1]:7300"},
        {"[::]:7300", true, "::", 7300, "[::]:7300"},
        {"65536", false, "", 0, ""},
        {"-1", false, "", 0, ""},
        {"", false, "", 0, ""},
        {"7300x", false, "", 0, ""},
        {"1e3", false, "", 0, ""},
        {":7300", false, "", 0, ""},
        {"127.0.0.1:", false, "", 0, ""},
        {"::1:7300", false, "", 0, ""},  // an IPv6 address needs its brackets
        {"[]:7300", false, "", 0, ""},
        {"000007300", false, "", 0, ""},
    };
    for (const Case& c : cases) {
        const std::optional<ListenAddress> parsed = ParseListenAddress(c.Text);
        ASSERT_EQ(parsed.has_value(), c.Valid) << c.Text;
        // A rejected row ends here, so its host, port and description are only fillers that
        // nothing compares.
        if (!parsed) continue;
        EXPECT_EQ(parsed->Host, c.Host) << c.Text;
        EXPECT_EQ(parsed->Port, c.Port) << c.Text;
        EXPECT_EQ(Describe(*parsed), c.Described) << c.Text;
    }
}

}  // namespace
}  // namespace keylark::cluster
