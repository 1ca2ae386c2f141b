// One connected client as the node keeps it, apart from its socket: what it
// types, read through telnet into its dialogue, and what is to be sent to
// it, queued. The queue holds at most MostQueuedBytes: a client that has
// stopped reading is dropped there, so that it costs the node no more.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "cluster/cluster_session.h"
#include "cluster/telnet_reader.h"

namespace keylark::cluster {

class ClusterClient {
  public:
    static constexpr std::size_t MostQueuedBytes = 64 * 1024;

    // Queues the question for the callsign.
    explicit ClusterClient(std::string node);

    // Bytes read from the client; what they call for is queued.
    void OnReceived(std::string_view bytes);
    // A spot line, CR LF ended: queued once the client has logged in.
    void OnSpot(std::string_view line);
    // The node closes: the farewell is queued and the session ends.
    void OnNodeClosing();

    // What is still to be sent, and how much of it went.
    std::string_view Unsent() const { return std::string_view(queue_).substr(sent_); }
    void Sent(std::size_t bytes);

    // More than MostQueuedBytes would have been waiting: drop the client.
    bool Overflowed() const { return overflowed_; }
    // The session is over: close once everything is sent.
    bool Ended() const { return session_.Ended(); }
    const ClusterSession& Session() const { return session_; }

  private:
    void Queue(std::string_view bytes);

    TelnetReader reader_;
    ClusterSession session_;
    TelnetInput input_;
    std::string queue_;
    std::size_t sent_ = 0;  // the front of queue_ that has gone
    bool overflowed_ = false;
};

}  // namespace keylark::cluster
