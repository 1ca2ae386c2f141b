#include "cluster_client.h"

namespace keylark::cluster {

namespace {

// What has gone is cut from the queue's front once it is this long, so the
// queue is copied along seldom and never grows past its limit by much.
constexpr std::size_t CompactFromBytes = 16 * 1024;

}  // namespace

ClusterClient::ClusterClient(std::string node) : session_(std::move(node)) {
    Queue(ClusterSession::Opening());
}

void ClusterClient::OnReceived(std::string_view bytes) {
    if (Ended()) return;  // what a leaving client still sends is not read
    input_.Lines.clear();
    input_.Replies.clear();
    reader_.Feed(bytes, input_);
    Queue(input_.Replies);
    for (const std::string& line : input_.Lines) {
        if (Ended()) break;
        Queue(session_.OnLine(line));
    }
}

void ClusterClient::OnSpot(std::string_view line) {
    if (session_.TakesSpots()) Queue(line);
}

void ClusterClient::OnNodeClosing() {
    if (!Ended()) Queue(session_.Close());
}

void ClusterClient::Sent(std::size_t bytes) {
    sent_ += bytes;
    if (sent_ == queue_.size()) {
        queue_.clear();
        sent_ = 0;
    } else if (sent_ >= CompactFromBytes) {
        queue_.erase(0, sent_);
        sent_ = 0;
    }
}

void ClusterClient::Queue(std::string_view bytes) {
    if (overflowed_) return;
    if (queue_.size() - sent_ + bytes.size() > MostQueuedBytes) {
        overflowed_ = true;
        queue_.clear();
        sent_ = 0;
        return;
    }
    queue_.append(bytes);
}

}  // namespace keylark::cluster
