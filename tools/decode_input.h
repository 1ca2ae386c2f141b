// One input through a fresh decoder, from the file to the decoded text.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "tools/decoded_text_writer.h"
#include "tools/sound_source.h"

namespace keylark {

struct DecodeOptions {
    std::int32_t FilterMode = 0;  // 0, 250, 500 or 1000
    float Sensitivity = 0.5f;
    TextFormat Format = TextFormat::Words;
    SoundFormat Input = SoundFormat::FromHeader;
    bool Stats = false;  // each block's status line figures to the stats stream
};

// Decodes the file ("-": standard input), writing the text to out and, with
// Stats, one line per block to stats. Throws SoundError; after a read error
// the text decoded up to it has been written and completed.
void DecodeInput(const std::string& path, const DecodeOptions& options, std::FILE* out,
                 std::FILE* stats);

}  // namespace keylark
