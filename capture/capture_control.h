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

// A device that is unplugged, or whose sound server goes away, reports no
// error: its buffers simply stop coming back. Capture is seen to have lost it
// after three buffer lengths without one that holds sound (at least 2 s), or
// at once when a buffer cannot be given back; it then opens the default input device again
// every 2 s until buffers flow.
inline constexpr std::uint32_t SilentBuffersOfALostDevice = 3;
inline constexpr std::uint64_t ShortestSilenceOfALostDeviceMs = 2000;
inline constexpr std::uint64_t ReopenPeriodMs = 2000;
// A ring just started waits this much longer for its first buffer: Wine's
// sound input lags by up to two seconds in its first seconds, more on a busy
// machine, and a device dropped in its lag would be dropped at every reopen.
inline constexpr std::uint64_t DeviceStartAllowanceMs = 5000;

enum class InputChange { Lost, Back };
// Told once when the device is lost and once when its buffers flow again.
using InputNotice = std::function<void(InputChange change)>;

struct InputWatch {
    bool DeviceGone = false;  // lost, and no buffer has come back since
    std::uint64_t SilenceLimitMs = ShortestSilenceOfALostDeviceMs;  // fixed at each start
    std::uint64_t BufferDueByMs = 0;  // the device is lost if no buffer has come by then
    std::uint64_t LastReopenMs = 0;   // the device was lost or last tried again
};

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
    InputNotice Notice;
    InputWatch Watch;
};

// Opens the device, takes fresh working buffers, starts the ring and the
// timer. A failure shows its "Error" box and asks the main window to close;
// while the device is lost, one of the device's own goes on waiting for it
// instead, without a box.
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
// buffer goes back to the device, and a device that cannot take it is lost.
// The first buffer from a device found again says it is back. header may be
// null.
void OnBufferDone(CaptureControl& control, Decoder& decoder, const WAVEHDR* header);

// Each tick of the processing timer while capturing: a device silent too long
// is closed and said lost; a lost one is opened again when its turn comes.
void WatchInput(CaptureControl& control, Decoder& decoder);

// Sets the processing timer, restarting its 20 ms period.
void ArmProcessingTimer(CaptureControl& control);
// WM_TIMER: a tick of the processing timer runs the decoder's cycle.
void OnTimer(UINT_PTR timerId, Decoder& decoder, DecoderOutlet& outlet);

// At program exit: closes the device if it is still open and frees the ring
// and the working buffers.
void ReleaseCaptureBuffers(CaptureControl& control, Decoder& decoder);

}  // namespace keylark
