// How decoded text is scored against the sent text: both uppercased with
// their blanks collapsed, then the edit distance over the sent length.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace keylark::accuracy {

std::string NormalizeText(std::string_view text);

// Levenshtein distance between the normalized texts.
std::size_t EditDistance(std::string_view decoded, std::string_view sent);

// Levenshtein distance between the normalized texts' words: a word changed,
// dropped, added, or two run together (one change and one drop) is counted.
std::size_t WordEditDistance(std::string_view decoded, std::string_view sent);

// The words of the normalized text.
std::vector<std::string> Words(std::string_view text);

// For each character of the normalized sent text, whether a least-cost
// alignment copies it right; a character inserted before it counts against it.
std::vector<bool> CopiedRight(std::string_view decoded, std::string_view sent);

// Printed characters other than blanks.
std::size_t CountCharacters(std::string_view decoded);

}  // namespace keylark::accuracy
