/*
 * Fills a flat array of texts in the constructor, then answers each lookup with one index made
 * from the pattern's length and bits. The views of stored texts point into the table and last no
 * longer than it does.
 */
#include "sign_table.h"

#include "core/morse_table.h"

namespace keylark::adaptive {

namespace {

struct ExtraSign {
    std::u16string_view Pattern;
    std::u16string_view Punctuation;
    std::u16string_view Prosign;
};

// Common signs and procedure signals with no row in the Morse table.
constexpr ExtraSign ExtraSigns[] = {
    {u".-.-.", u"+", u"<AR>"},     {u"-...-", u"=", u"<BT>"},    {u".-...", u"&", u"<AS>"},
    {u"...-.-", u"<SK>", u"<SK>"}, {u"-.--.", u"<KN>", u"<KN>"}, {u"...-.", u"<SN>", u"<SN>"},
    {u".--.-.", u"@", u"@"},       {u"-.-.-.", u";", u";"},      {u"-.-.--", u"!", u"!"},
};

std::size_t SlotOf(std::u16string_view pattern) {
    ElementPattern p;
    for (const char16_t element : pattern) p.Append(element == u'-');
    // The leading 1 keeps patterns of different lengths apart: .- gives 4 | 1 = 5, ..- gives 8 | 1
    // = 9.
    return (std::size_t{1} << p.Length) | p.Bits;
}

}  // namespace

SignTable::SignTable(SignReading reading) {
    for (const MorseRow& row : MorseTable) Put(row.Pattern, row.Text);
    for (const ExtraSign& sign : ExtraSigns) {
        Put(sign.Pattern, reading == SignReading::Prosigns ? sign.Prosign : sign.Punctuation);
    }
}

// The text must fit TextCapacity; no terminator is stored, so the length alone bounds it.
void SignTable::Put(std::u16string_view pattern, std::u16string_view text) {
    const std::size_t slot = SlotOf(pattern);
    if (lengths_[slot] != 0) return;  // the table's own row comes first
    // Every text here is plain ASCII.
    for (std::size_t i = 0; i < text.size(); ++i) texts_[slot][i] = static_cast<char>(text[i]);
    lengths_[slot] = static_cast<std::uint8_t>(text.size());
}

std::string_view SignTable::Look(ElementPattern pattern) const {
    // An overlong pattern stops at length 8, whose index would be 256 or more, past the last slot.
    if (pattern.Length == 0 || pattern.Length > MaxPatternElements) return "*";
    const std::size_t slot = (std::size_t{1} << pattern.Length) | pattern.Bits;
    if (lengths_[slot] == 0) return "*";
    return {texts_[slot].data(), lengths_[slot]};
}

}  // namespace keylark::adaptive
