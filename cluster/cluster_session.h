// One client's dialogue with the node, as a DX cluster holds it: asked for
// its callsign, greeted and prompted, then sent every spot until it says
// bye or quit. Other commands are answered that this node does not take
// them: it only passes on what the skimmer hears. Every line the node sends
// ends in CR LF, as telnet has it.
#pragma once

#include <string>
#include <string_view>

namespace keylark::cluster {

class ClusterSession {
  public:
    // node: the name the node goes by, the skimmer's spotter name.
    explicit ClusterSession(std::string node);

    // What a client is sent on connecting.
    static std::string_view Opening();
    // The answer to a line the client typed (without its end).
    std::string OnLine(std::string_view line);
    // What a client is sent when the node closes; the session ends.
    std::string Close();

    // Logged in: spots are sent.
    bool TakesSpots() const { return state_ == State::LoggedIn; }
    // Over: nothing more is read, and the connection closes once the answer is sent.
    bool Ended() const { return state_ == State::Ended; }
    const std::string& Call() const { return call_; }

  private:
    enum class State { AskingCall, LoggedIn, Ended };

    std::string LogIn(std::string_view word);
    std::string Prompt() const;

    std::string node_;
    std::string call_;
    State state_ = State::AskingCall;
};

}  // namespace keylark::cluster
