// Key-down/key-up decisions on the envelope, dots and dashes against the
// self-calibrating dot length, character and word ends from the gaps, and
// the speed estimates.
#pragma once

#include <cstdint>

#include "decoder.h"

namespace keylark {

class DecoderOutlet;

// Edges closer than this (50 ms at 8000 Hz) to the last accepted edge wait.
inline constexpr std::int32_t MinimumRun = 400;
inline constexpr std::int32_t CalibrationMarkCount = 10;
// Dash, character end: above 2 dot lengths; word end: above 6.
inline constexpr std::int32_t DashDots = 2;
inline constexpr std::int32_t CharacterGapDots = 2;
inline constexpr std::int32_t WordGapDots = 6;
inline constexpr std::int32_t CalibratedDotLength = 800;

void DecideElements(Decoder& decoder, DecoderOutlet& outlet);
// Completes a pending character and word at the end of a block in which no mark started.
void FlushBlock(Decoder& decoder, DecoderOutlet& outlet);
// Completes whatever is pending, a word whose last character is complete
// too: another decoder takes over from here.
void CompletePending(Decoder& decoder, DecoderOutlet& outlet);

// Adds v to a ten-slot history (the oldest drops out once it is full) and
// returns the truncated mean of the filled slots.
std::int32_t RunningAverage(History& history, std::int32_t& count, std::int32_t v);

// Words per minute for a dot of dotLength samples (PARIS: 1.2 s per dot at 1 WPM).
std::int32_t Speed(std::int32_t sampleRate, std::int32_t dotLength);

}  // namespace keylark
