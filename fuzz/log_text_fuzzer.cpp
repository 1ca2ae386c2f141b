// The log file's 8-bit text on any UTF-16: lone and paired surrogates,
// characters above U+00FF, nothing at all. Every character is written as its
// own byte or replaced by one "?", and a pair counts as one character.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "shell/log_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::u16string text(size / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    }
    const std::string bytes = keylark::Latin1Bytes(text);

    std::size_t expected = 0;
    for (std::size_t i = 0, b = 0; i < text.size(); ++i, ++b, ++expected) {
        const char16_t c = text[i];
        if (c <= 0xFF) {
            if (b >= bytes.size() || static_cast<unsigned char>(bytes[b]) != c) std::abort();
            continue;
        }
        if (b >= bytes.size() || bytes[b] != '?') std::abort();
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            ++i;
        }
    }
    if (bytes.size() != expected) std::abort();
    return 0;
}
