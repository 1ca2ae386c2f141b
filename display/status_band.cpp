/*
 * Takes text and colour from one reading of the decoder, so the two agree.
 */
#include "display/status_band.h"

#include "core/status_line.h"

namespace keylark {

StatusBandText ComposeStatusBand(const Decoder& decoder) {
    const StatusLine line = ReadStatusLine(decoder);
    return {FormatStatusLine(line), line.BelowGate ? RGB(255, 0, 0) : RGB(0, 0, 0)};
}

}  // namespace keylark
