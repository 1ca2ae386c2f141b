/*
 * Holds the dialogue with one cluster user as a small state machine: it asks for a callsign, then
 * takes commands until the session ends. It touches no socket; each call returns the text to send,
 * which ClusterClient queues. Once the state is Ended, further lines get an empty answer.
 */
#include "cluster_session.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "skim/callsign.h"

namespace keylark::cluster {

namespace {

constexpr std::string_view Blanks = " \t";
// A callsign shown back in a refusal is cut here.
constexpr std::size_t MostEchoed = 20;
// What ends a session, in any case.
constexpr std::array<std::string_view, 2> Goodbyes = {"BYE", "QUIT"};

std::string_view Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(Blanks);
    // Empty or all-blank text stops here, as substr would throw on npos.
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(Blanks) - first + 1);
}

std::string Upper(std::string_view text) {
    std::string upper(text);
    // The unsigned char matters: toupper is undefined for negative char values.
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper;
}

// A callsign as the skimmer knows one, with the number of one of its
// stations after a dash if need be (K1ABC-2), as cluster users log in.
bool IsLogin(std::string_view word) {
    const std::size_t dash = word.find('-');
    if (dash != std::string_view::npos) {
        const std::string_view number = word.substr(dash + 1);
        if (number.empty() || number.size() > 2 ||
            !std::all_of(number.begin(), number.end(), [](unsigned char c) { return std::isdigit(c); })) {
            return false;
        }
    }
    // Without a dash the length is npos, so the whole word is tested.
    return skim::IsCallsign(word.substr(0, dash));
}

}  // namespace

ClusterSession::ClusterSession(std::string node) : node_(std::move(node)) {}

std::string_view ClusterSession::Opening() {
    return "Please enter your callsign: ";
}

std::string ClusterSession::OnLine(std::string_view line) {
    const std::string_view text = Trimmed(line);
    switch (state_) {
        case State::AskingCall:
            // A blank line only repeats the question; any other text is the one attempt at logging
            // in.
            return text.empty() ? std::string(Opening()) : LogIn(text);
        case State::LoggedIn:
            break;
        case State::Ended:
            return {};
    }
    if (text.empty()) return Prompt();
    // Only the first word counts, so "bye now" becomes BYE and ends the session.
    const std::string command = Upper(text.substr(0, text.find_first_of(Blanks)));
    if (std::find(Goodbyes.begin(), Goodbyes.end(), command) != Goodbyes.end()) {
        state_ = State::Ended;
        return "73 de " + node_ + "\r\n";
    }
    return "Sorry, " + command + " is not supported: this node only sends spots.\r\n" + Prompt();
}

std::string ClusterSession::LogIn(std::string_view word) {
    const std::string call = Upper(word);
    // A refused callsign ends the session rather than asking again.
    state_ = IsLogin(call) ? State::LoggedIn : State::Ended;
    if (state_ == State::Ended) {
        return "Sorry, " + call.substr(0, MostEchoed) + " is not a callsign. 73\r\n";
    }
    // Must be set before the greeting is built, as Prompt reads it.
    call_ = call;
    return "Hello " + call_ + ", this is " + node_ + ": CW spots from the skimmer, as they are heard.\r\n" +
           Prompt();
}

// Can come in any state, even before a login, so the text names no callsign.
std::string ClusterSession::Close() {
    state_ = State::Ended;
    return "The skimmer's input has ended and " + node_ + " closes. 73\r\n";
}

std::string ClusterSession::Prompt() const {
    return call_ + " de " + node_ + " >\r\n";
}

}  // namespace keylark::cluster
