// The wave-input device recording without a break into a ring of buffers of
// one block each. Every filled buffer comes back to the notification window
// as MM_WIM_DATA, in the order the buffers were queued, and is put straight
// back with RequeueBuffer.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>

#include "capture_api.h"
#include "capture_result.h"

namespace keylark {

// Ten buffers of 5.12 s at 8000 Hz keep recording for 51.2 s while the
// window is busy elsewhere (a modal box, a file dialog).
inline constexpr std::size_t RingSlots = 10;
inline constexpr WORD CaptureFormatTag = WAVE_FORMAT_PCM;
inline constexpr WORD CaptureBitsPerSample = 16;

struct WaveCapture {
    const CaptureApi* Api = &RealCaptureApi;

    bool InputEnabled = false;   // always true in this program
    bool OutputEnabled = false;  // always false: there is no output path
    bool CaptureOpen = false;    // the last OpenCapture succeeded; CloseCapture keeps it
    bool InputDeviceOpen = false;
    HWAVEIN InputDevice = nullptr;  // kept after closing: ReleaseRing unprepares on it
    WAVEFORMATEX CaptureFormat{};
    std::uint32_t BlockBytes = 0;
    // Slots below RingCount hold a prepared header and its data block. They
    // stay allocated until the next OpenCapture, so a buffer given back after
    // a stop can still be read.
    std::array<WAVEHDR*, RingSlots> HeaderSlots{};
    std::array<char*, RingSlots> DataSlots{};
    std::int32_t RingCount = 0;
    std::int32_t RingPosition = 0;  // the slot given back to the device next
};

// Opens the default input device for 16-bit mono at sampleRate, notifying
// window, and builds the ring of blockLength-sample buffers. Succeeds when the
// device is open and at least one buffer is prepared.
CaptureResult OpenCapture(WaveCapture& capture, bool outputEnabled, bool inputEnabled,
                          std::uint32_t sampleRate, std::uint32_t blockLength, HWND window);
std::uint32_t GetBlockBytes(const WaveCapture& capture);
// Recording has started, or NoBuffer: none could be put in circulation.
CaptureResult StartRing(WaveCapture& capture);
// Gives the buffer at RingPosition back to the device.
CaptureResult RequeueBuffer(WaveCapture& capture);
CaptureResult ResetInput(WaveCapture& capture);
// Resets and closes the device if it is open; releases no buffer.
void CloseCapture(WaveCapture& capture);
// Frees every header and data block in the slots; the device must hold none.
void ReleaseRing(WaveCapture& capture);

}  // namespace keylark
