// What the stations on a generated band send: callsigns of every structure,
// contest calls and exchanges, and ordinary contacts, drawn from a seed.
#pragma once

#include <random>
#include <string>

namespace keylark::skim_accuracy {

// A callsign: prefix, area digit, suffix; now and then /P, /M, /QRP, or a
// country prefix before it.
std::string RandomCall(std::mt19937& random);

// A station's messages, a line break between two: calls of CQ TEST and the
// exchanges of a contest, or a CQ and an ordinary contact. Always begins by
// giving out its call twice after CQ, TEST or DE.
std::string StationTraffic(const std::string& call, bool contest, int messages, std::mt19937& random);

}  // namespace keylark::skim_accuracy
