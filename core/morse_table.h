// The 52 Morse codes the decoder knows, in their fixed search order.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace keylark {

struct MorseRow {
    std::u16string_view Pattern;  // one to six elements, "." and "-"
    std::u16string_view Text;     // one or two characters
};

// Letters outside plain A to Z are written as two plain characters.
inline constexpr std::array<MorseRow, 52> MorseTable{{
    {u".-", u"A"},     {u".-.-", u"A:"},   {u".--.-", u"Ao"}, {u"-...", u"B"},   {u"-.-.", u"C"},
    {u"----", u"Ch"},  {u"-..", u"D"},     {u".", u"E"},      {u"..-..", u"E-"}, {u"..-.", u"F"},
    {u"--.", u"G"},    {u"....", u"H"},    {u"..", u"I"},     {u".---", u"J"},   {u"-.-", u"K"},
    {u".-..", u"L"},   {u"--", u"M"},      {u"-.", u"N"},     {u"--.--", u"N~"}, {u"---", u"O"},
    {u"---.", u"O:"},  {u".--.", u"P"},    {u"--.-", u"Q"},   {u".-.", u"R"},    {u"...", u"S"},
    {u"-", u"T"},      {u"..-", u"U"},     {u"..--", u"U:"},  {u"...-", u"V"},   {u".--", u"W"},
    {u"-..-", u"X"},   {u"-.--", u"Y"},    {u"--..", u"Z"},   {u".----", u"1"},  {u"..---", u"2"},
    {u"...--", u"3"},  {u"....-", u"4"},   {u".....", u"5"},  {u"-....", u"6"},  {u"--...", u"7"},
    {u"---..", u"8"},  {u"----.", u"9"},   {u"-----", u"0"},  {u".-.-.-", u"."}, {u"--..--", u","},
    {u"---...", u":"}, {u"..--..", u"?"},  {u".----.", u"'"}, {u"-....-", u"-"}, {u"-..-.", u"/"},
    {u"-.--.-", u"("}, {u".-..-.", u"\""},
}};

// The text of the first row whose pattern equals the given one, if any.
std::optional<std::u16string_view> LookUpPattern(std::u16string_view pattern);

}  // namespace keylark
