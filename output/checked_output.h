// Standard output and standard error as the tools write them: every write
// checked, the first failure kept with its reason, so that a full disk or a
// closed stream is reported once instead of losing the text without a word.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace keylark {

class CheckedOutput {
  public:
    // what names the stream's contents in the failure: "the decoded text".
    CheckedOutput(std::FILE* file, std::string what);

    // Nothing more is written once a write has failed.
    void Write(std::string_view bytes);
    void Flush();

    bool Failed() const { return error_ != 0; }
    // The reader has gone (a closed pipe): the end of a filter, not a fault.
    bool ReaderGone() const;
    // "cannot write the decoded text: No space left on device"
    std::string Failure() const;

    // A stream that was closed before the tool started fails its first write.
    void MarkClosed();

  private:
    void Check(bool ok);

    std::FILE* file_;
    std::string what_;
    int error_ = 0;  // errno of the first failure
    bool closed_ = false;
};

// The end of a tool: flushes both streams and reports a failed output on
// messages as "PROGRAM: cannot write ...". The status is 1 after a failed
// output, quietly when its reader has gone, else the status given.
int FinishOutputs(std::string_view program, CheckedOutput& out, CheckedOutput& messages,
                  int status);

// Puts /dev/null where standard input, output or error is closed, so that no
// file the tool opens later takes its number; true if it was closed.
bool ReserveStandardStream(int fd);

}  // namespace keylark
