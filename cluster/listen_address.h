// Where the node listens: "[ADDRESS:]PORT", the address 127.0.0.1 unless
// given (0.0.0.0 serves the network, [::1] or :: over IPv6), port 0 any
// free port.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace keylark::cluster {

struct ListenAddress {
    std::string Host = "127.0.0.1";
    int Port = 0;
};

// Nothing when text is not of that form or the port is not 0 to 65535; the
// address itself is only known to be had when the node listens on it.
std::optional<ListenAddress> ParseListenAddress(std::string_view text);

// "127.0.0.1:7300", "[::1]:7300".
std::string Describe(const ListenAddress& address);

}  // namespace keylark::cluster
