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
// A character decoded elsewhere, as its text: into the word unless it is the
// unknown one, and into the large-type line, which is cut as for any character.
void AddCharacter(TextState& text, std::u16string_view shown);
// May ask to save a full log (through the outlet) and then empties it.
void CompleteWord(Decoder& decoder, DecoderOutlet& outlet);
// Empties the log; the pending pattern, word and large-type line stay.
void ClearLog(TextState& text);

}  // namespace keylark
