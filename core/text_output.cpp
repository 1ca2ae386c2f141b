#include "text_output.h"

#include "build_variant.h"
#include "decoder.h"
#include "decoder_outlet.h"
#include "morse_table.h"

namespace keylark {

namespace {

// Makes room at the front of the large-type line: two characters for each
// character about to be added.
void CutTickerFront(TextState& text, std::size_t adding) {
    text.TickerLine.RemoveFront(2 * adding);
}

}  // namespace

void CompleteCharacter(TextState& text) {
    if (text.ElementPattern.Empty()) return;
    const auto found = LookUpPattern(text.ElementPattern.View());
    AddCharacter(text, found ? *found : UnknownCharacter);
}

void AddCharacter(TextState& text, std::u16string_view shown) {
    // A word longer than the store holds is cut.
    if (shown != UnknownCharacter) text.WordBuffer.Append(shown);
    if (text.TickerLine.Length() + shown.size() > TickerLimit) CutTickerFront(text, shown.size());
    text.TickerLine.Append(shown);
}

void CompleteWord(Decoder& decoder, DecoderOutlet& outlet) {
    TextState& text = decoder.Text;
    ++text.WordCount;
    text.LogBuffer.Append(text.WordBuffer.View());
    text.LogBuffer.Append(u" ");
    // Every tenth word shares its line with the next.
    if (text.WordCount % 10 != 0) text.LogBuffer.Append(u"\r\n");
    if (text.LogBuffer.Length() > LogLimit) {
        if (outlet.AskSaveFullBuffer()) outlet.SaveLog(decoder);
        ClearLog(text);
    }
    // Word ends add a blank with no length test; when blanks pile up to the
    // store's end the line is cut at the front as for a character.
    if (text.TickerLine.Length() == text.TickerLine.kMaxLength) CutTickerFront(text, 1);
    text.TickerLine.Append(u" ");
}

void ClearLog(TextState& text) {
    text.LogBuffer.Clear();
    text.WordCount = 0;
}

}  // namespace keylark
