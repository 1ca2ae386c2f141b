// What a client types, as lines, from the bytes a telnet client sends: its
// option negotiation (IAC ...) taken out and every option refused, so the
// client stays in its plain line-by-line mode; a line ends at CR LF, CR NUL,
// CR or LF; backspace and delete take back a character; other control
// characters and bytes beyond ASCII are dropped. The reading carries on
// across pieces, however the bytes are split.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace keylark::cluster {

struct TelnetInput {
    std::vector<std::string> Lines;  // without their ends
    std::string Replies;             // negotiation answers, to send back as they are
};

class TelnetReader {
  public:
    // A line is cut here; the rest of it, up to its end, is dropped.
    static constexpr std::size_t MostLineLength = 256;

    // Adds the lines completed in bytes, and the answers they call for, to input.
    void Feed(std::string_view bytes, TelnetInput& input);

  private:
    enum class State { Text, AfterCr, Command, Option, Subnegotiation, SubnegotiationCommand };

    void OnText(unsigned char c, TelnetInput& input);
    void OnOption(unsigned char option, TelnetInput& input);

    State state_ = State::Text;
    unsigned char verb_ = 0;  // WILL, WONT, DO or DONT, awaiting its option
    std::string line_;
};

}  // namespace keylark::cluster
