/*
 * Holds one TCP socket to the loopback address, with fd_ at -1 whenever none is open. The
 * constructor reports failure only through that value, which Connected tests. Reads share buffer_
 * and closed_, so both last from one call to the next.
 */
#include "node_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

#include "bounded_read.h"

namespace keylark::cluster {

NodeClient::NodeClient(int port, int receiveBuffer) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    // Set before connect, because TCP settles its window scaling during the handshake.
    if (receiveBuffer > 0) setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    // A send the node never takes gives up too.
    const timeval wait{ReadDeadline.count(), 0};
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
        // Without MSG_NOSIGNAL, a send to a closed peer could raise SIGPIPE and end the test
        // process instead of returning false.
        const ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string NodeClient::ReadUntil(std::string_view ending) {
    return cluster::ReadUntil(fd_, buffer_, ending, closed_);
}

void NodeClient::Vanish() {
    const linger reset{1, 0};
    setsockopt(fd_, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    close(fd_);
    // Keeps the destructor from closing a number that may by then belong to another descriptor.
    fd_ = -1;
}

}  // namespace keylark::cluster
