// A test's client of the node on the loopback address, its reads and sends
// bounded in time.
#pragma once

#include <string>
#include <string_view>

namespace keylark::cluster {

class NodeClient {
  public:
    // Connects to 127.0.0.1:port; receiveBuffer, when given, keeps what the
    // kernel takes in for it small (a client that stops reading).
    explicit NodeClient(int port, int receiveBuffer = 0);
    ~NodeClient();
    NodeClient(const NodeClient&) = delete;
    NodeClient& operator=(const NodeClient&) = delete;

    bool Connected() const { return fd_ >= 0; }
    // False once the node has gone.
    bool Send(std::string_view bytes);
    // Reads until ending has come, the node closes, or the deadline passes;
    // what came up to the end of ending (all of it without), from where the
    // last call stopped.
    std::string ReadUntil(std::string_view ending);
    // Reads until the node closes (or the deadline).
    std::string ReadToEnd() { return ReadUntil({}); }
    // The node has closed the connection (seen by a read).
    bool Closed() const { return closed_; }
    // Goes at once with a reset, as a client does that vanishes.
    void Vanish();

  private:
    int fd_ = -1;
    bool closed_ = false;
    std::string buffer_;  // read, not yet returned
};

}  // namespace keylark::cluster
