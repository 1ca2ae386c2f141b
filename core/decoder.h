// The whole decoder as one plain record: settings, the two working buffers,
// the state carried from block to block, the last block's readings, the text
// stores and the guard against nested processing. Whoever runs the decoder
// owns exactly one of these; nothing in the core is global.
#pragma once

#include <array>
#include <cstdint>

#include "decoder_settings.h"
#include "text_state.h"

namespace keylark {

inline constexpr std::size_t HistorySlots = 10;
using History = std::array<std::int32_t, HistorySlots>;

// Not owned here: capture takes them zero-filled at every start and releases
// them only at the next start or at exit. Tools and tests point them at their
// own storage. A cycle never runs without them.
struct WorkingBuffers {
    std::int16_t* AnalysisBuffer = nullptr;  // BlockLength samples, filtered in place
    double* EnvelopeArray = nullptr;         // BlockLength envelope values
    std::uint32_t AnalysisBufferBytes = 0;   // the size a full captured block must have
};

// What persists from block to block, with its start-up values.
struct DecoderState {
    bool Capturing = false;
    std::int32_t BlockCount = 0;
    std::int32_t BlocksProcessed = 0;

    std::int16_t RangeHigh = 0;  // 32767 at every capture start
    std::int16_t RangeLow = 0;   // -32768 at every capture start
    double EnvelopeLevel = 0.0;  // never reset: a mark's tail runs into the next block

    bool KeyDown = false;
    std::int32_t MarkStart = 0;  // relative to the current block; negative once in the previous
    std::int32_t GapStart = 0;

    std::int32_t DotLength = 500;           // samples
    std::int32_t WordGapAverage = 500 * 7;  // samples; shown only
    std::int32_t WordsPerMinute = 0;

    History CalibrationMarks{};
    std::int32_t CalibrationCount = 0;
    History DotHistory{};
    std::int32_t DotHistoryCount = 0;
    History WordGapHistory{};
    std::int32_t WordGapCount = 0;
};

// Recomputed for every processed block; the display keeps showing the last ones.
struct BlockReadings {
    std::int16_t BlockPeak = 0;
    std::int16_t BlockTrough = 0;
    bool OverloadFlag = false;
    double DecayFactor = 0.0;
    double EnvelopePeak = 0.0;
    double EnvelopeFloor = 0.0;
    float SignalToNoise = 0.0f;  // dB
    double Threshold = 0.0;
    bool MarkStartedInBlock = false;
};

// A modal prompt opened inside a block's decision pass runs a nested message
// loop. While the pass is under way no nested cycle may process a block and
// the working buffers must stay where they are; a capture start asked for
// meanwhile waits for the pass to end.
struct PassGuard {
    bool PassInProgress = false;
    bool StartDeferred = false;
};

struct Decoder {
    DecoderSettings Settings;
    WorkingBuffers Buffers;
    DecoderState State;
    BlockReadings Readings;
    TextState Text;
    PassGuard Guard;
};

}  // namespace keylark
