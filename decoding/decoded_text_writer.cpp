#include "decoded_text_writer.h"

#include "core/decoder.h"

namespace keylark {

namespace {

// The pane's echo after each finished word.
constexpr std::u16string_view WordEnd = u"\r\n";

}  // namespace

std::string ToLogBytes(std::u16string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    // The decoder's texts are plain ASCII; anything wider has no 8-bit form.
    for (const char16_t c : text) bytes.push_back(c <= 0xFF ? static_cast<char>(c) : '?');
    return bytes;
}

DecodedTextWriter::DecodedTextWriter(const Decoder& decoder, TextFormat format, CheckedOutput& out)
    : decoder_(decoder), format_(format), out_(out) {}

void DecodedTextWriter::AppendToLogView(std::u16string_view text) {
    if (format_ == TextFormat::Pane) Write(text);
    // A word is echoed and then its line break: the word is complete here.
    if (text == WordEnd) {
        WordCompleted(lastAppended_);
    } else {
        lastAppended_.assign(text);
    }
}

void DecodedTextWriter::SaveLog(const Decoder& /*decoder*/) {
    if (format_ != TextFormat::Log) return;
    WriteNewLogText();
    logWritten_ = 0;  // the decoder empties the log once it is saved
}

void DecodedTextWriter::Finish() {
    if (format_ == TextFormat::Words && wroteWords_) Write(u"\n");
    out_.Flush();
}

void DecodedTextWriter::WordCompleted(std::u16string_view word) {
    switch (format_) {
        case TextFormat::Words:
            // A word gap after an end-of-block flush completes an empty word.
            if (word.empty()) return;
            Write(word);
            Write(u" ");
            wroteWords_ = true;
            break;
        case TextFormat::Pane:
            break;
        case TextFormat::Log:
            WriteNewLogText();
            break;
    }
    out_.Flush();
}

void DecodedTextWriter::WriteNewLogText() {
    const std::u16string_view log = decoder_.Text.LogBuffer.View();
    if (log.size() > logWritten_) Write(log.substr(logWritten_));
    logWritten_ = log.size();
}

void DecodedTextWriter::Write(std::u16string_view text) {
    const std::string bytes = ToLogBytes(text);
    out_.Write(bytes);
}

}  // namespace keylark
