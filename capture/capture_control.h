// The window's side of capture: the Start/Stop command, the buffer-done
// message and the 20 ms processing timer, acting on the decoder's counters
// and working buffers.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <span>

#include "wave_capture.h"

namespace keylark {

struct Decoder;
class DecoderOutlet;

inline constexpr UINT_PTR ProcessingTimerId = 101;
inline constexpr UINT ProcessingPeriodMs = 20;

// Takes the samples of a ring that feeds a decoder of its own, in the order
// they were recorded.
using PieceSink = std::function<void(std::span<const std::int16_t> samples)>;

struct CaptureControl {
    WaveCapture Wave;
    HWND MainWindow = nullptr;  // owns the error boxes, receives MM_WIM_DATA and the timer
    // Read at each start: a ring of buffers PieceLength samples long whose
    // every recorded sample goes to Pieces; 0 (or no sink) for the block
    // decoder's ring of whole blocks.
    std::uint32_t PieceLength = 0;
    PieceSink Pieces;
    // Fixed at each start: the buffers a stop's reset gives back still go
    // where the rest of their ring went.
    bool RingFeedsPieces = false;
};

// Opens the device, takes fresh working buffers, starts the ring and the
// timer. A failure shows its "Error" box and asks the main window to close.
void StartCapture(CaptureControl& control, Decoder& decoder);
// Stops the timer and the device, and completes the buffers the device gave
// back, so that no message naming one is left; the buffers stay for the next
// start.
void StopCapture(CaptureControl& control, Decoder& decoder);
// The Start/Stop command. A start asked for while a block is being processed
// waits for the pass to end; pressing again meanwhile cancels it.
void OnStartStopCommand(CaptureControl& control, Decoder& decoder);

// MM_WIM_DATA: a full block becomes the decoder's newest (or, from a ring of
// pieces, whatever was recorded goes to the sink); while capturing the
// buffer goes back to the device. header may be null.
void OnBufferDone(CaptureControl& control, Decoder& decoder, const WAVEHDR* header);

// Sets the processing timer, restarting its 20 ms period.
void ArmProcessingTimer(CaptureControl& control);
// WM_TIMER: a tick of the processing timer runs the decoder's cycle.
void OnTimer(UINT_PTR timerId, Decoder& decoder, DecoderOutlet& outlet);

// At program exit: closes the device if it is still open and frees the ring
// and the working buffers.
void ReleaseCaptureBuffers(CaptureControl& control, Decoder& decoder);

}  // namespace keylark
