// The DX-cluster node keylark-skim serves, so that logging programs and the
// spotting network take its spots over telnet: a listening socket and its
// clients, served by a thread of its own that polls non-blocking sockets.
// The skimmer hands each spot over and goes on at once; it never waits on a
// client, and a client that stops reading is dropped once its queue is full
// (ClusterClient), never holding up the others. At the close every spot
// already handed over is sent, for a short while at most.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cluster/cluster_client.h"
#include "cluster/listen_address.h"

namespace keylark::cluster {

// The node cannot listen where it was asked to: the address and the reason.
class ClusterError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct NodeSettings {
    ListenAddress Address;
    std::string Name = "KEYLARK-1";  // the spotter's name in the spots
    // Clients beyond this many are told the node is full and let go.
    std::size_t MostClients = 256;
    // At the close: how long the clients are given to take what is queued
    // and go; the same for one client that has said bye.
    double DrainSeconds = 2.0;
};

// A socket descriptor, closed with its owner.
class Socket {
  public:
    Socket() = default;
    explicit Socket(int fd) : fd_(fd) {}
    Socket(Socket&& other) noexcept : fd_(other.Release()) {}
    Socket& operator=(Socket&& other) noexcept;
    ~Socket();

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    int Release();

  private:
    int fd_ = -1;
};

class ClusterServer {
  public:
    // Listens and starts serving. Throws ClusterError.
    explicit ClusterServer(const NodeSettings& settings);
    // Closes, as Close() does.
    ~ClusterServer();
    ClusterServer(const ClusterServer&) = delete;
    ClusterServer& operator=(const ClusterServer&) = delete;

    // Where it listens, with the port it was given if it asked for any.
    const ListenAddress& Address() const { return address_; }

    // A spot line, ended by '\n' or not, for every client logged in; sent
    // CR LF ended. Never waits for a socket.
    void Publish(std::string_view line);
    // Sends what was published to the clients that take it, within the
    // drain time, then closes every connection and stops listening.
    void Close();

  private:
    using Clock = std::chrono::steady_clock;

    struct Connection {
        Socket Fd;
        ClusterClient Client;
        bool WritingShut = false;  // all sent, the end of it told
        Clock::time_point Deadline{};  // after WritingShut: closed then at the latest
        bool Gone = false;
    };

    void Serve();
    void TakePublished(std::vector<std::string>& spots, bool& closing);
    void Accept(Clock::time_point now);
    void Service(Connection& connection, short events, Clock::time_point now);
    static void Flush(Connection& connection);

    const NodeSettings settings_;
    ListenAddress address_;
    Socket listener_;
    Socket wakeRead_, wakeWrite_;  // a byte here wakes the serving thread
    std::vector<Connection> connections_;  // the serving thread's alone
    Clock::time_point acceptsPausedUntil_{};

    std::mutex mutex_;  // over what the skimmer's thread hands over
    std::vector<std::string> published_;
    bool woken_ = false;
    bool closing_ = false;

    std::thread thread_;
};

}  // namespace keylark::cluster
