// The characters the adaptive decoder prints: the 52-row Morse table and the
// signs and procedure signals it lacks, looked up by the pattern's bits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace keylark::adaptive {

// How the patterns that read both as a sign and as a procedure signal are
// written; the table's own rows are the same in both.
enum class SignReading {
    Punctuation,  // .-.-. "+", -...- "=", .-... "&"
    Prosigns,     // .-.-. "<AR>", -...- "<BT>", .-... "<AS>"
};

// A character's elements, oldest first in the highest bit used; a dash is 1.
// Longer patterns than this have no text and stop growing one past it.
inline constexpr std::size_t MaxPatternElements = 7;

struct ElementPattern {
    std::uint8_t Length = 0;
    std::uint8_t Bits = 0;

    void Append(bool isDash) {
        if (Length > MaxPatternElements) return;
        Bits = static_cast<std::uint8_t>((Bits << 1U) | (isDash ? 1U : 0U));
        ++Length;
    }
};

class SignTable {
  public:
    explicit SignTable(SignReading reading);

    // The character's text, or "*" for a pattern nothing is known for.
    std::string_view Look(ElementPattern pattern) const;

  private:
    static constexpr std::size_t TextCapacity = 6;
    // One slot per (length, bits): index (1 << length) | bits.
    static constexpr std::size_t Slots = std::size_t{1} << (MaxPatternElements + 1);

    void Put(std::u16string_view pattern, std::u16string_view text);

    std::array<std::array<char, TextCapacity>, Slots> texts_{};
    std::array<std::uint8_t, Slots> lengths_{};
};

}  // namespace keylark::adaptive
