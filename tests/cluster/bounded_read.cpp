/*
 * Polls one descriptor and gathers its bytes in the caller's buffer until a mark, the end or the
 * deadline stops it. Buffer and ended carry over between calls. Bytes past the mark serve the next
 * call first, and once ended is set nothing more is read.
 */
#include "bounded_read.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace keylark::cluster {

std::string ReadUntil(int fd, std::string& buffer, std::string_view ending, bool& ended) {
    const auto giveUp = std::chrono::steady_clock::now() + ReadDeadline;
    // Each piece is searched once, with the end of the one before it.
    std::size_t searched = 0;
    const auto found = [&] {
        if (ending.empty()) return std::string::npos;
        const std::size_t at = buffer.find(ending, searched);
        // With "\r\n" sought and 10 bytes held, the next search starts at 9, so a mark split
        // between two reads is found.
        if (at == std::string::npos) searched = buffer.size() - std::min(buffer.size(), ending.size() - 1);
        return at;
    };
    while (!ended && found() == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        std::array<char, 4096> bytes;
        const ssize_t n = read(fd, bytes.data(), bytes.size());
        if (n > 0) {
            buffer.append(bytes.data(), static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            ended = true;  // an orderly end, or the reset of a dropped client
        }
    }
    // Searched again because a set ended skips the search in the loop, though the buffer may still
    // hold a mark.
    const std::size_t at = found();
    const std::size_t end = at == std::string::npos ? buffer.size() : at + ending.size();
    std::string read = buffer.substr(0, end);
    buffer.erase(0, end);
    return read;
}

}  // namespace keylark::cluster
