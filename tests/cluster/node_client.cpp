#include "node_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/time.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace keylark::cluster {

NodeClient::NodeClient(int port, int receiveBuffer) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    if (receiveBuffer > 0) setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    // A send the node never takes gives up too.
    const timeval wait{std::chrono::seconds(Deadline).count(), 0};
    setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    sockaddr_in node{};
    node.sin_family = AF_INET;
    node.sin_port = htons(static_cast<std::uint16_t>(port));
    node.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<const sockaddr*>(&node), sizeof node) != 0) {
        close(fd_);
        fd_ = -1;
    }
}

NodeClient::~NodeClient() {
    if (fd_ >= 0) close(fd_);
}

bool NodeClient::Send(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string NodeClient::ReadUntil(std::string_view ending) {
    const auto giveUp = std::chrono::steady_clock::now() + Deadline;
    // Each piece is searched once, with the end of the one before it.
    std::size_t searched = 0;
    const auto found = [&] {
        if (ending.empty()) return std::string::npos;
        const std::size_t at = buffer_.find(ending, searched);
        if (at == std::string::npos) searched = buffer_.size() - std::min(buffer_.size(), ending.size() - 1);
        return at;
    };
    while (!closed_ && found() == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        std::array<char, 4096> bytes;
        const ssize_t n = recv(fd_, bytes.data(), bytes.size(), 0);
        if (n > 0) {
            buffer_.append(bytes.data(), static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            closed_ = true;  // an orderly close, or the reset of a dropped client
        }
    }
    const std::size_t at = found();
    const std::size_t end = at == std::string::npos ? buffer_.size() : at + ending.size();
    std::string read = buffer_.substr(0, end);
    buffer_.erase(0, end);
    return read;
}

void NodeClient::Vanish() {
    const linger reset{1, 0};
    setsockopt(fd_, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    close(fd_);
    fd_ = -1;
}

}  // namespace keylark::cluster
