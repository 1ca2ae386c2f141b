// Per-block level measurement: the sample peak and trough with the overload
// test, the slow range trackers, the smoothed power envelope, the S/N figure
// that gates decoding and the key-down threshold.
#pragma once

#include <cstdint>

namespace keylark {

struct Decoder;

// A sample whose magnitude exceeds this lights the overload lamp.
inline constexpr std::int32_t OverloadLimit = 32699;
// Below this S/N (dB, strictly above to pass) no elements are decided.
inline constexpr double DecodeGateDb = 10.0;

void ScanLevels(Decoder& decoder);
void UpdateRangeTrackers(Decoder& decoder);
void ComputeEnvelope(Decoder& decoder);
void ComputeThreshold(Decoder& decoder);
// True when the block is worth decoding: S/N above 10 dB (NaN fails) and a non-empty block.
bool DecodeGate(const Decoder& decoder);

}  // namespace keylark
