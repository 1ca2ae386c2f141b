/*
 * Finds a code by linear search on whole patterns; the result views the table's literals, so it
 * outlives the pattern.
 */
#include "morse_table.h"

#include <algorithm>

namespace keylark {

std::optional<std::u16string_view> LookUpPattern(std::u16string_view pattern) {
    const auto row = std::find_if(MorseTable.begin(), MorseTable.end(),
                                  [&](const MorseRow& r) { return r.Pattern == pattern; });
    if (row == MorseTable.end()) return std::nullopt;
    return row->Text;
}

}  // namespace keylark
