#include "code_groups.h"

#include <random>

namespace keylark {

std::string CodeGroups(std::size_t count, std::uint32_t seed) {
    std::mt19937 engine(seed);
    std::string text;
    text.reserve(count * (GroupLength + 1));
    for (std::size_t group = 0; group < count; ++group) {
        if (group > 0) text += ' ';
        for (std::size_t i = 0; i < GroupLength; ++i) {
            // The top of a 32-bit draw scaled to the alphabet: the library's
            // distributions differ between platforms, this does not.
            const std::uint64_t draw = engine();
            text += GroupCharacters[(draw * GroupCharacters.size()) >> 32U];
        }
    }
    return text;
}

}  // namespace keylark
