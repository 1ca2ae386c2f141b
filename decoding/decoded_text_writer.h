// What the decoder says, written as it says it: the finished words, the text
// pane's stream, or the log as Save Log would write it.
#pragma once

#include <string>
#include <string_view>

#include "core/decoder_outlet.h"
#include "output/checked_output.h"

namespace keylark {

struct Decoder;

enum class TextFormat {
    Words,  // each finished word and a blank
    Pane,   // patterns, "|", words and "\r\n", as the text pane receives them
    Log,    // the LogBuffer's contents, as Save Log writes them after the header
};

// The log's 8-bit form: U+0001 to U+00FF become the byte of the same value.
std::string ToLogBytes(std::u16string_view text);

class DecodedTextWriter : public DecoderOutlet {
  public:
    DecodedTextWriter(const Decoder& decoder, TextFormat format, CheckedOutput& out);

    void AppendToLogView(std::u16string_view text) override;
    // A full log is written out before the decoder empties it.
    bool AskSaveFullBuffer() override { return true; }
    void SaveLog(const Decoder& decoder) override;

    // Ends the output: the line break after the words, if any were written.
    void Finish();

  private:
    void WordCompleted(std::u16string_view word);
    void WriteNewLogText();
    void Write(std::u16string_view text);

    const Decoder& decoder_;
    TextFormat format_;
    CheckedOutput& out_;
    std::u16string lastAppended_;  // the word, when the line break follows
    std::size_t logWritten_ = 0;   // LogBuffer characters already written
    bool wroteWords_ = false;
};

}  // namespace keylark
