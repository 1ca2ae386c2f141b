// Random five-character groups of letters and digits, as an examiner sends
// them: no word and no letter is likelier than another, so a decoder's copy
// of them owes nothing to a guess at the language.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace keylark {

// The characters a group is drawn from, each as likely as the others.
inline constexpr std::string_view GroupCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
inline constexpr std::size_t GroupLength = 5;

// count groups with one blank between them; the same seed gives the same
// groups on every platform (the standard fixes std::mt19937's numbers).
std::string CodeGroups(std::size_t count, std::uint32_t seed);

}  // namespace keylark
