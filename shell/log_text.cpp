#include "log_text.h"

namespace keylark {

namespace {

bool StartsPair(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool EndsPair(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

}  // namespace

std::string Latin1Bytes(std::u16string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c <= 0xFF) {
            bytes.push_back(static_cast<char>(c));
            continue;
        }
        bytes.push_back('?');
        // A character beyond U+FFFF takes two units and still becomes one "?".
        if (StartsPair(c) && i + 1 < text.size() && EndsPair(text[i + 1])) ++i;
    }
    return bytes;
}

}  // namespace keylark
