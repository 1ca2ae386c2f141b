#include "telnet_reader.h"

namespace keylark::cluster {

namespace {

// The telnet protocol's command bytes (RFC 854).
constexpr unsigned char Iac = 255;
constexpr unsigned char Dont = 254;
constexpr unsigned char Do = 253;
constexpr unsigned char Wont = 252;
constexpr unsigned char Will = 251;
constexpr unsigned char Sb = 250;
constexpr unsigned char Se = 240;

constexpr unsigned char Backspace = 0x08;
constexpr unsigned char Delete = 0x7f;

}  // namespace

void TelnetReader::Feed(std::string_view bytes, TelnetInput& input) {
    for (const char byte : bytes) {
        const auto c = static_cast<unsigned char>(byte);
        switch (state_) {
            case State::AfterCr:
                state_ = State::Text;
                if (c == '\n' || c == '\0') break;  // the rest of CR LF or CR NUL
                [[fallthrough]];
            case State::Text:
                OnText(c, input);
                break;
            case State::Command:
                if (c == Will || c == Wont || c == Do || c == Dont) {
                    verb_ = c;
                    state_ = State::Option;
                } else {
                    // IAC IAC is a data byte beyond ASCII, dropped as any other;
                    // the commands of one byte (NOP, GA, AYT, ...) ask nothing of a node.
                    state_ = c == Sb ? State::Subnegotiation : State::Text;
                }
                break;
            case State::Option:
                OnOption(c, input);
                state_ = State::Text;
                break;
            case State::Subnegotiation:
                if (c == Iac) state_ = State::SubnegotiationCommand;
                break;
            case State::SubnegotiationCommand:
                state_ = c == Se ? State::Text : State::Subnegotiation;
                break;
        }
    }
}

void TelnetReader::OnText(unsigned char c, TelnetInput& input) {
    if (c == Iac) {
        state_ = State::Command;
    } else if (c == '\r' || c == '\n') {
        input.Lines.push_back(std::move(line_));
        line_.clear();
        if (c == '\r') state_ = State::AfterCr;
    } else if (c == Backspace || c == Delete) {
        if (!line_.empty()) line_.pop_back();
    } else if (c >= 0x20 && c < 0x7f && line_.size() < MostLineLength) {
        line_ += static_cast<char>(c);
    }
}

// The node takes up no option and asks for none: an offer or a request is
// refused; a refusal needs no answer, the option being off already.
void TelnetReader::OnOption(unsigned char option, TelnetInput& input) {
    if (verb_ != Will && verb_ != Do) return;
    input.Replies += static_cast<char>(Iac);
    input.Replies += static_cast<char>(verb_ == Will ? Dont : Wont);
    input.Replies += static_cast<char>(option);
}

}  // namespace keylark::cluster
