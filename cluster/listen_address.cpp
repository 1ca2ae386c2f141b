/*
 * Splits a listening address at its last colon, checks the port's digits and range, and turns an
 * address back into text, bracketing a host that holds colons.
 */
#include "listen_address.h"

#include <algorithm>
#include <cctype>

namespace keylark::cluster {

namespace {

constexpr int MostPort = 65535;

std::optional<int> ParsePort(std::string_view text) {
    // Signs and spaces are refused along with letters. Five digits at most keep the sum small:
    // 99999 is the largest it can reach, which int holds and the range check then turns away.
    if (text.empty() || text.size() > 5 ||
        !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); })) {
        return std::nullopt;
    }
    int port = 0;
    for (const char c : text) port = 10 * port + (c - '0');
    if (port > MostPort) return std::nullopt;
    return port;
}

}  // namespace

std::optional<ListenAddress> ParseListenAddress(std::string_view text) {
    ListenAddress address;
    const std::size_t colon = text.rfind(':');
    if (colon != std::string_view::npos) {
        std::string_view host = text.substr(0, colon);
        // An IPv6 address is bracketed, its own colons apart from the port's.
        if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
            host = host.substr(1, host.size() - 2);
        } else if (host.find(':') != std::string_view::npos) {
            return std::nullopt;
        }
        // ":7300" and "[]:7300" end here: a colon demands a host before it, and only text without
        // one, such as "7300", keeps the default address.
        if (host.empty()) return std::nullopt;
        address.Host = std::string(host);
    }
    const std::optional<int> port = ParsePort(text.substr(colon == std::string_view::npos ? 0 : colon + 1));
    if (!port) return std::nullopt;
    address.Port = *port;
    return address;
}

std::string Describe(const ListenAddress& address) {
    const bool v6 = address.Host.find(':') != std::string::npos;
    return (v6 ? "[" + address.Host + "]" : address.Host) + ":" + std::to_string(address.Port);
}

}  // namespace keylark::cluster
