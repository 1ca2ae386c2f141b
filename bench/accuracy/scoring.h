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

// The edits of one decoder's texts against the sent ones, summed over a set.
struct Tally {
    std::size_t Edits = 0;
    std::size_t Sent = 0;
    std::size_t WordEdits = 0;
    std::size_t SentWords = 0;
    void Add(const std::string& decoded, const std::string& sent) {
        Edits += EditDistance(decoded, sent);
        Sent += NormalizeText(sent).size();
        WordEdits += WordEditDistance(decoded, sent);
        SentWords += Words(sent).size();
    }
    double Rate() const { return Sent == 0 ? 0.0 : static_cast<double>(Edits) / Sent; }
    double WordRate() const {
        return SentWords == 0 ? 0.0 : static_cast<double>(WordEdits) / SentWords;
    }
};

}  // namespace keylark::accuracy

namespace keylark::accuracy {

// Text sent over and over (a beacon) against a recording that starts and
// ends part way through a cycle: the decoded text aligned with the least
// edits to a stretch of the repeated text, and scored from the first cycle
// it covers in full to the last.
struct CycleScore {
    std::size_t Edits = 0;
    std::size_t Length = 0;  // of the sent text in the full cycles
    std::size_t Cycles = 0;  // full cycles covered
    std::size_t Intact = 0;  // of them, those with every kept word copied right
    double Rate() const { return Length == 0 ? 1.0 : static_cast<double>(Edits) / Length; }
};

// With withBlanks false, blanks are taken out of both texts first.
CycleScore ScoreCycles(std::string_view decoded, std::string_view cycle,
                       const std::vector<std::string_view>& kept, bool withBlanks);

}  // namespace keylark::accuracy
