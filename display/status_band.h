// The status line as the scope draws it: the decoder's figures in their text,
// red while the block is below the decoding gate (or its S/N is not a number).
#pragma once

#include <windows.h>

#include <string>

namespace keylark {

struct Decoder;

struct StatusBandText {
    std::u16string Text;  // "S/N=%d D=%d I=%d T=%d WPM=%d"
    COLORREF Colour;
};

StatusBandText ComposeStatusBand(const Decoder& decoder);

}  // namespace keylark
