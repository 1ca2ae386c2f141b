// Finished patterns become characters; finished words go into the log and
// the large-type line.
#pragma once

#include <string_view>

namespace keylark {

struct Decoder;
struct TextState;
class DecoderOutlet;

// Text shown in the large-type line for a pattern no row matches.
inline constexpr std::u16string_view UnknownCharacter = u"*";

void CompleteCharacter(TextState& text);
// May ask to save a full log (through the outlet) and then empties it.
void CompleteWord(Decoder& decoder, DecoderOutlet& outlet);
// Empties the log; the pending pattern, word and large-type line stay.
void ClearLog(TextState& text);

}  // namespace keylark
