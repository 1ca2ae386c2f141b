// One input through a fresh decoder, from the file to the decoded text.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "adaptive/adaptive_decoder.h"
#include "decoding/decoded_text_writer.h"
#include "output/checked_output.h"
#include "sound/sound_source.h"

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
    std::optional<RawLayout> Raw;  // none: the format comes from the file's header
    bool Stats = false;            // each block's status line figures to the stats stream
    // After each piece read from an input whose length is known: seconds done and in all.
    std::function<void(double doneSeconds, double totalSeconds)> Progress;
};

// How an input ended, when it was decoded.
struct DecodeReport {
    std::optional<EarlyEnd> EndedEarly;  // fewer frames than the header promised
};

// The input's rate must be above twice the highest tone the engine listens for.
DecoderInput EngineInput(DecodeEngine engine);

// Decodes the file ("-": standard input) with the chosen engine, writing the
// text to out and, with Stats, one line per block to stats; it stops reading
// once either output has failed. The adaptive engine writes the text format
// only. Throws SoundError; after a read error the text decoded up to it has
// been written and completed.
DecodeReport DecodeInput(const std::string& path, const DecodeOptions& options, CheckedOutput& out,
                         CheckedOutput& stats);

}  // namespace keylark
