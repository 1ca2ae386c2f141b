#include "cluster_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace keylark::cluster {

namespace {

// A client's input is read this much at a time, one read a round, so that
// one that floods the node with commands takes its turn with the others.
constexpr std::size_t ReadBytes = 4096;
// New connections taken a round, for the same reason.
constexpr int AcceptsPerRound = 16;
// Out of descriptors, the node waits this long before it accepts again,
// instead of spinning on a connection it cannot take.
constexpr auto AcceptPause = std::chrono::milliseconds(100);

std::string SystemReason(int error) {
    return std::strerror(error);
}

// The listening socket at the first of host's addresses that can be had.
Socket Listen(const ListenAddress& address) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(address.Port);
    const std::string where = "cannot listen on " + Describe(address) + ": ";
    if (const int error = getaddrinfo(address.Host.c_str(), port.c_str(), &hints, &found); error != 0) {
        throw ClusterError(where + (error == EAI_SYSTEM ? SystemReason(errno) : gai_strerror(error)));
    }
    int lastError = EADDRNOTAVAIL;
    Socket listener;
    for (const addrinfo* a = found; a != nullptr && !listener.Valid(); a = a->ai_next) {
        Socket s(socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol));
        const int on = 1;
        // A node started again at once takes its port back from the last one's closed connections.
        if (s.Valid() && setsockopt(s.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
            bind(s.Get(), a->ai_addr, a->ai_addrlen) == 0 && listen(s.Get(), SOMAXCONN) == 0) {
            listener = std::move(s);
        } else {
            lastError = errno;
        }
    }
    freeaddrinfo(found);
    if (!listener.Valid()) throw ClusterError(where + SystemReason(lastError));
    return listener;
}

int BoundPort(const Socket& listener) {
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    if (getsockname(listener.Get(), reinterpret_cast<sockaddr*>(&bound), &length) != 0) return 0;
    if (bound.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(bound).sin6_port);
    return ntohs(reinterpret_cast<const sockaddr_in&>(bound).sin_port);
}

int MillisecondsUntil(std::chrono::steady_clock::time_point when, std::chrono::steady_clock::time_point now) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - now).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

bool Retry(int error) {
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

}  // namespace

Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) close(fd_);
        fd_ = other.Release();
    }
    return *this;
}

Socket::~Socket() {
    if (fd_ >= 0) close(fd_);
}

int Socket::Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

ClusterServer::ClusterServer(const NodeSettings& settings)
    : settings_(settings), address_(settings.Address), listener_(Listen(settings.Address)) {
    address_.Port = BoundPort(listener_);
    int ends[2];
    if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) {
        throw ClusterError("cannot serve spots: " + SystemReason(errno));
    }
    wakeRead_ = Socket(ends[0]);
    wakeWrite_ = Socket(ends[1]);
    thread_ = std::thread([this] { Serve(); });
}

ClusterServer::~ClusterServer() {
    Close();
}

void ClusterServer::Publish(std::string_view line) {
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    {
        const std::lock_guard lock(mutex_);
        if (closing_) return;
        published_.emplace_back(line).append("\r\n");
        if (woken_) return;
        woken_ = true;
    }
    // A full pipe already holds a byte that wakes the thread.
    [[maybe_unused]] const ssize_t written = write(wakeWrite_.Get(), "", 1);
}

void ClusterServer::Close() {
    if (!thread_.joinable()) return;
    {
        const std::lock_guard lock(mutex_);
        closing_ = true;
    }
    [[maybe_unused]] const ssize_t written = write(wakeWrite_.Get(), "", 1);
    thread_.join();
}

void ClusterServer::TakePublished(std::vector<std::string>& spots, bool& closing) {
    std::array<char, 256> drained;
    while (read(wakeRead_.Get(), drained.data(), drained.size()) > 0) {
    }
    const std::lock_guard lock(mutex_);
    spots.swap(published_);
    woken_ = false;
    closing = closing_;
}

// The serving thread: one poll over the wake pipe, the listener and every
// client a round, until the node closes and its clients have had their
// spots or their time.
void ClusterServer::Serve() {
    std::vector<pollfd> polled;
    std::vector<std::string> spots;
    bool closing = false;
    Clock::time_point drainEnd{};
    for (;;) {
        Clock::time_point now = Clock::now();
        const bool accepting = listener_.Valid() && now >= acceptsPausedUntil_;
        polled.clear();
        polled.push_back({wakeRead_.Get(), POLLIN, 0});
        polled.push_back({accepting ? listener_.Get() : -1, POLLIN, 0});
        Clock::time_point wakeAt = Clock::time_point::max();
        if (!accepting && listener_.Valid()) wakeAt = acceptsPausedUntil_;
        if (closing) wakeAt = std::min(wakeAt, drainEnd);
        for (const Connection& c : connections_) {
            const short out = c.Client.Unsent().empty() ? 0 : POLLOUT;
            polled.push_back({c.Fd.Get(), static_cast<short>(POLLIN | out), 0});
            if (c.WritingShut) wakeAt = std::min(wakeAt, c.Deadline);
        }
        const int timeout = wakeAt == Clock::time_point::max() ? -1 : MillisecondsUntil(wakeAt, now);
        if (poll(polled.data(), polled.size(), timeout) < 0 && errno != EINTR) break;
        now = Clock::now();

        if (polled[0].revents != 0) {
            const bool wasClosing = closing;
            TakePublished(spots, closing);
            for (const std::string& spot : spots) {
                for (Connection& c : connections_) c.Client.OnSpot(spot);
            }
            spots.clear();
            if (closing && !wasClosing) {
                listener_ = Socket();
                drainEnd = now + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double>(settings_.DrainSeconds));
                for (Connection& c : connections_) c.Client.OnNodeClosing();
            }
        }
        for (std::size_t i = 0; i < connections_.size(); ++i) {
            Service(connections_[i], polled[2 + i].revents, now);
        }
        std::erase_if(connections_, [](const Connection& c) { return c.Gone; });
        if (listener_.Valid() && polled[1].revents != 0) Accept(now);  // not once closing
        if (closing && (connections_.empty() || now >= drainEnd)) break;
    }
    connections_.clear();
    listener_ = Socket();
    // Nothing published from now on is kept, should the node have stopped early.
    const std::lock_guard lock(mutex_);
    closing_ = true;
    published_.clear();
}

void ClusterServer::Accept(Clock::time_point now) {
    for (int n = 0; n < AcceptsPerRound; ++n) {
        Socket s(accept4(listener_.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!s.Valid()) {
            if (errno == ECONNABORTED || errno == EINTR) continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                acceptsPausedUntil_ = now + AcceptPause;
            }
            return;
        }
        if (connections_.size() >= settings_.MostClients) {
            const std::string full = "Sorry, " + settings_.Name + " is serving as many clients as it can (" +
                                     std::to_string(settings_.MostClients) + "); try again later.\r\n";
            [[maybe_unused]] const ssize_t sent = send(s.Get(), full.data(), full.size(), MSG_NOSIGNAL);
            continue;
        }
        // What the kernel holds for a client is bounded as its queue is.
        const int sendBuffer = static_cast<int>(ClusterClient::MostQueuedBytes);
        setsockopt(s.Get(), SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
        connections_.push_back({std::move(s), ClusterClient(settings_.Name)});
        Flush(connections_.back());
    }
}

// One client's round: what it sent read, what is queued for it sent, and
// its connection ended when its session is over, it has gone or it has
// fallen too far behind.
void ClusterServer::Service(Connection& c, short events, Clock::time_point now) {
    if ((events & (POLLIN | POLLHUP | POLLERR)) != 0) {
        std::array<char, ReadBytes> bytes;
        const ssize_t n = recv(c.Fd.Get(), bytes.data(), bytes.size(), 0);
        if (n > 0) {
            c.Client.OnReceived(std::string_view(bytes.data(), static_cast<std::size_t>(n)));
        } else if (n == 0 || !Retry(errno)) {
            c.Gone = true;  // it has closed, or its connection has failed
            return;
        }
    }
    Flush(c);
    if (c.Gone || c.Client.Overflowed()) {
        c.Gone = true;
        return;
    }
    if (c.Client.Ended() && c.Client.Unsent().empty() && !c.WritingShut) {
        // The end is told, and the client's own close awaited, so that
        // nothing it has still to read is lost to a reset.
        shutdown(c.Fd.Get(), SHUT_WR);
        c.WritingShut = true;
        c.Deadline = now + std::chrono::duration_cast<Clock::duration>(
                               std::chrono::duration<double>(settings_.DrainSeconds));
    }
    if (c.WritingShut && now >= c.Deadline) c.Gone = true;
}

void ClusterServer::Flush(Connection& c) {
    while (!c.Client.Unsent().empty() && !c.Gone) {
        const std::string_view unsent = c.Client.Unsent();
        const ssize_t n = send(c.Fd.Get(), unsent.data(), unsent.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            c.Client.Sent(static_cast<std::size_t>(n));
        } else if (n < 0 && Retry(errno)) {
            return;  // its socket is full: the rest goes when it reads
        } else {
            c.Gone = true;
        }
    }
}

}  // namespace keylark::cluster
