// The desktop log file's 8-bit text, apart from the platform so that it can
// be checked on any text natively.
#pragma once

#include <string>
#include <string_view>

namespace keylark {

// U+0001 to U+00FF become the byte of the same value; a character the 8-bit
// text cannot hold is written as "?" (a surrogate pair, or a lone surrogate,
// as one "?"), so that a locale's date text never keeps the log from being written.
std::string Latin1Bytes(std::u16string_view text);

}  // namespace keylark
