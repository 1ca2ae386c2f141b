// Reading a socket or a pipe in a test against a deadline, so that no test
// waits for ever on a node or a program that has gone wrong.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace keylark::cluster {

// Reading gives up this long after it starts (a sanitised build is slow).
inline constexpr std::chrono::seconds ReadDeadline{90};

// Reads fd into buffer until ending has come (without one: until fd ends),
// fd ends (ended is then set) or the deadline passes. Returns what came up
// to the end of ending (all of it without), and leaves the rest in buffer.
std::string ReadUntil(int fd, std::string& buffer, std::string_view ending, bool& ended);

}  // namespace keylark::cluster
