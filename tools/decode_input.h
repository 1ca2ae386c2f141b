// One input through a fresh decoder, from the file to the decoded text.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "adaptive/adaptive_decoder.h"
#include "tools/decoded_text_writer.h"
#include "tools/sound_source.h"

namespace keylark {

// Classic: the programs' own block decoder, so the tool shows what they show.
// Adaptive: finds tone and speed by itself and prints each character as it ends.
enum class DecodeEngine { Classic, Adaptive };

struct DecodeOptions {
    DecodeEngine Engine = DecodeEngine::Classic;
    adaptive::AdaptiveSettings Adaptive;  // the adaptive engine's tone and signs
    std::int32_t FilterMode = 0;          // 0, 250, 500 or 1000
    float Sensitivity = 0.5f;
    TextFormat Format = TextFormat::Words;
    SoundFormat Input = SoundFormat::FromHeader;
    bool Stats = false;  // each block's status line figures to the stats stream
};

// Decodes the file ("-": standard input) with the chosen engine, writing the
// text to out and, with Stats, one line per block to stats. The adaptive
// engine writes the text format only. Throws SoundError; after a read error
// the text decoded up to it has been written and completed.
void DecodeInput(const std::string& path, const DecodeOptions& options, std::FILE* out,
                 std::FILE* stats);

}  // namespace keylark
