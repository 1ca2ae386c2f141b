// The decoder's text: the character being received, the word being received,
// the large-type line and the log that Save Log writes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fixed_text.h"

namespace keylark {

inline constexpr std::size_t ElementPatternCapacity = 12;  // 11 elements
inline constexpr std::size_t WordBufferCapacity = 100;
inline constexpr std::size_t TickerLineCapacity = 32;
// Past this many characters the log asks to be saved and is emptied.
inline constexpr std::size_t LogLimit = 65500;
// The full test comes after a word is added, so the log must hold the limit
// plus the longest word, its blank and its line break.
inline constexpr std::size_t LogBufferCapacity = LogLimit + (WordBufferCapacity - 1) + 3 + 1;

struct TextState {
    FixedText<ElementPatternCapacity> ElementPattern;
    FixedText<WordBufferCapacity> WordBuffer;
    FixedText<TickerLineCapacity> TickerLine;
    FixedText<LogBufferCapacity> LogBuffer;
    std::int32_t WordCount = 0;
};

}  // namespace keylark
