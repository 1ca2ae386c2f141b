// One block through the decoder in its fixed order, the timer's polling
// cycle around it, and the commands that act on the decoder.
#pragma once

#include <cstdint>

namespace keylark {

struct Decoder;
class DecoderOutlet;

// One tick of the 20 ms timer: processes the newest block, if a new one has
// arrived since the last processed tick, then presents and re-arms.
void ProcessingCycle(Decoder& decoder, DecoderOutlet& outlet);

// Filter, levels, trace, envelope, S/N and threshold, decisions, flush, overlay.
void ProcessBlock(Decoder& decoder, DecoderOutlet& outlet);

// Restarts the dot-length calibration from 100 ms.
void Calibrate(Decoder& decoder);
// Stores the filter mode, then recalibrates.
void SetFilterMode(Decoder& decoder, std::int32_t filterMode);
// "Increase Sensitivity" lowers the fraction by 0.1 (the threshold moves
// toward the floor); "Decrease" raises it. Each stops at its end of the range.
void IncreaseSensitivity(Decoder& decoder);
void DecreaseSensitivity(Decoder& decoder);

// Capture starts replace the working buffers, which a pass interrupted by a
// modal prompt may still be walking. True when the start must wait for the
// pass to end; the cycle then asks the outlet to start capture.
bool DeferStartWhilePassRuns(Decoder& decoder);

}  // namespace keylark
