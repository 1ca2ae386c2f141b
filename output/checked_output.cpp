/*
 * Keeps a stream's first error: Check stores its errno, after which Write and Flush return at
 * once. FinishOutputs flushes the output before the messages, because a failed flush may add one.
 * ReserveStandardStream works on bare descriptors, apart from the class.
 */
#include "checked_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace keylark {

CheckedOutput::CheckedOutput(std::FILE* file, std::string what)
    : file_(file), what_(std::move(what)) {}

void CheckedOutput::Write(std::string_view bytes) {
    if (Failed() || bytes.empty()) return;
    if (closed_) {
        error_ = EBADF;
        return;
    }
    // fwrite can come up short without setting errno; clearing it keeps Check from storing an
    // older error.
    errno = 0;
    Check(std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size());
}

void CheckedOutput::Flush() {
    // A closed stream that nothing was written to does not count as failed.
    if (Failed() || closed_) return;
    errno = 0;
    Check(std::fflush(file_) == 0);
}

bool CheckedOutput::ReaderGone() const {
    return error_ == EPIPE;
}

std::string CheckedOutput::Failure() const {
    return "cannot write " + what_ + ": " + std::strerror(error_);
}

void CheckedOutput::MarkClosed() {
    closed_ = true;
}

void CheckedOutput::Check(bool ok) {
    if (ok) return;
    // A stream error without errno still fails; EIO says as much as can be said.
    error_ = errno != 0 ? errno : EIO;
    std::clearerr(file_);
}

int FinishOutputs(std::string_view program, CheckedOutput& out, CheckedOutput& messages,
                  int status) {
    out.Flush();
    if (out.Failed() && !out.ReaderGone()) {
        messages.Write(std::string(program) + ": " + out.Failure() + "\n");
    }
    messages.Flush();
    return out.Failed() || messages.Failed() ? 1 : status;
}

bool ReserveStandardStream(int fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) return false;
    const int null = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    // open returns the lowest free number, often fd itself; closing it then would undo the
    // reservation.
    if (null != fd && null >= 0) {
        dup2(null, fd);
        close(null);
    }
    return true;
}

}  // namespace keylark
