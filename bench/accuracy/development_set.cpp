/*
 * Reads a recording through SoundSource, piece by piece, into one vector of samples.
 */
#include "development_set.h"

#include "decoding/decode_input.h"
#include "sound/sound_source.h"

namespace keylark::accuracy {

std::vector<std::int16_t> ReadForEngine(const std::string& path) {
    SoundSource source(path, std::nullopt, EngineInput(DecodeEngine::Adaptive));
    std::vector<std::int16_t> samples;
    std::vector<std::int16_t> piece(8192);
    // A read of zero samples ends the loop; a short read appends only its first n.
    while (const std::size_t n = source.Read(piece)) {
        samples.insert(samples.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(n));
    }
    return samples;
}

}  // namespace keylark::accuracy
