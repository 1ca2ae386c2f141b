/*
 * Records from the default wave input into a ring of prepared buffers, with all state held in the
 * WaveCapture passed in. OpenCapture opens the device and builds the ring, StartRing queues the
 * buffers and starts recording, and RequeueBuffer then sends each returned one round again.
 * RingCount is the number of slots in use and RingPosition the oldest one still with the device.
 * Closing the device and freeing the buffers are separate steps, so recorded data outlives the
 * device.
 */
#include "wave_capture.h"

namespace keylark {

namespace {

// Clearing the whole header also drops the flags and the recorded byte count of its last use;
// waveInPrepareHeader expects dwFlags to be zero.
void InitialiseHeader(WAVEHDR& header, char* data, std::uint32_t bytes) {
    header = WAVEHDR{};
    header.lpData = data;
    header.dwBufferLength = bytes;
}

// nSamplesPerSec must already be set, as the byte rate is worked out from it: 8000 Hz at 2 bytes a
// sample gives 16000 bytes a second.
void FillCaptureFormat(WAVEFORMATEX& format) {
    format.wFormatTag = CaptureFormatTag;
    format.nChannels = 1;
    format.wBitsPerSample = CaptureBitsPerSample;
    format.nBlockAlign = CaptureBitsPerSample / 8;
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    format.cbSize = 0;
}

void CloseInputDevice(WaveCapture& capture) {
    const CaptureApi& api = *capture.Api;
    // The reset comes first because waveInClose refuses while buffers are still queued. It makes
    // the device give them all back.
    if (capture.InputDeviceOpen) {
        api.waveInReset(capture.InputDevice);
        api.waveInClose(capture.InputDevice);
    }
    capture.InputDeviceOpen = false;
}

CaptureResult OpenInputDevice(WaveCapture& capture, HWND window) {
    // An OpenCapture that failed after the device was opened leaves CaptureOpen false and skips
    // its own CloseCapture, so the device is closed here before the handle is overwritten.
    if (capture.InputDeviceOpen) CloseInputDevice(capture);
    FillCaptureFormat(capture.CaptureFormat);
    const CaptureResult opened = TranslateDeviceCode(
        capture.Api->waveInOpen(&capture.InputDevice, WAVE_MAPPER, &capture.CaptureFormat,
                                reinterpret_cast<DWORD_PTR>(window), 0, CALLBACK_WINDOW));
    if (!opened.Ok()) return opened;
    if (capture.InputDevice == nullptr) return FaultOf(CaptureFault::NoHandle);
    capture.InputDeviceOpen = true;
    return CaptureSucceeded;
}

// Allocation stops at the first failure; a ring of at least one buffer is
// accepted and runs with that many. With none, the first failure is the answer.
CaptureResult AllocateRing(WaveCapture& capture) {
    const CaptureApi& api = *capture.Api;
    capture.RingPosition = 0;
    ReleaseRing(capture);
    if (capture.InputDevice == nullptr) return FaultOf(CaptureFault::NoHandle);
    capture.RingCount = 0;
    CaptureResult stoppedBy = CaptureSucceeded;
    for (std::size_t slot = 0; slot < RingSlots; ++slot) {
        char*& data = capture.DataSlots[slot];
        WAVEHDR*& header = capture.HeaderSlots[slot];
        data = AllocateZeroed<char>(api, capture.BlockBytes);
        header = data == nullptr ? nullptr : AllocateZeroed<WAVEHDR>(api, sizeof(WAVEHDR));
        // A null header stands for either allocation failing, since no header is asked for without
        // its data block.
        if (header == nullptr) {
            FreeLocal(api, data);
            stoppedBy = FaultOf(CaptureFault::OutOfMemory);
            break;
        }
        InitialiseHeader(*header, data, capture.BlockBytes);
        stoppedBy = TranslateDeviceCode(
            api.waveInPrepareHeader(capture.InputDevice, header, sizeof(WAVEHDR)));
        if (!stoppedBy.Ok()) {
            FreeLocal(api, data);
            FreeLocal(api, header);
            break;
        }
        // Counted only once prepared, so a failure at slot 3 leaves RingCount at 3, with slots 0
        // to 2 usable.
        ++capture.RingCount;
    }
    return capture.RingCount < 1 ? stoppedBy : CaptureSucceeded;
}

}  // namespace

CaptureResult OpenCapture(WaveCapture& capture, bool outputEnabled, bool inputEnabled,
                          std::uint32_t sampleRate, std::uint32_t blockLength, HWND window) {
    if (capture.CaptureOpen) CloseCapture(capture);
    // 16-bit samples take 2 bytes, so a block of 40960 samples, 5.12 s at 8000 Hz, needs 81920
    // bytes.
    capture.BlockBytes = CaptureBitsPerSample / 8 * blockLength;
    capture.CaptureFormat.nSamplesPerSec = sampleRate;
    capture.OutputEnabled = outputEnabled;
    capture.InputEnabled = inputEnabled;
    // Cleared before the first step that can fail, so that either early return below leaves it
    // false.
    capture.CaptureOpen = false;
    // A failure leaves what was opened so far; CloseCapture closes it later.
    const CaptureResult opened = OpenInputDevice(capture, window);
    if (!opened.Ok()) return opened;
    // Nothing may be recorded before StartRing.
    capture.Api->waveInStop(capture.InputDevice);
    const CaptureResult allocated = AllocateRing(capture);
    if (!allocated.Ok()) return allocated;
    capture.CaptureOpen = true;
    return CaptureSucceeded;
}

std::uint32_t GetBlockBytes(const WaveCapture& capture) {
    return capture.BlockBytes;
}

CaptureResult StartRing(WaveCapture& capture) {
    const CaptureApi& api = *capture.Api;
    if (capture.RingCount <= 0) return FaultOf(CaptureFault::NoBuffer);
    // The device's answer to the first buffer it refused, if any.
    CaptureResult refused = CaptureSucceeded;
    for (std::int32_t slot = 0; slot < capture.RingCount; ++slot) {
        WAVEHDR* header = capture.HeaderSlots[static_cast<std::size_t>(slot)];
        // The device accepts only prepared headers. One without the flag is refused here, with no
        // device code to report.
        if ((header->dwFlags & WHDR_PREPARED) != 0) {
            refused = TranslateDeviceCode(
                api.waveInAddBuffer(capture.InputDevice, header, sizeof(WAVEHDR)));
        } else {
            refused = FaultOf(CaptureFault::BufferRefused);
        }
        // The buffers added before a failing one stay in circulation.
        if (!refused.Ok()) {
            // The ring shrinks to the buffers really queued: if slot 4 is refused, RingCount
            // becomes 4 and RequeueBuffer wraps after slot 3, never waiting on a slot the device
            // does not hold.
            capture.RingCount = slot;
            break;
        }
    }
    // Zero here means that slot 0 itself was refused; its device code is kept beside the NoBuffer
    // fault.
    if (capture.RingCount == 0) return {CaptureFault::NoBuffer, refused.DeviceCode};
    api.waveInStart(capture.InputDevice);
    // Slot 0 was queued first, so it is the first to come back.
    capture.RingPosition = 0;
    return CaptureSucceeded;
}

// The device gives buffers back in the order they were added, so the one just
// returned is the slot at RingPosition; the message's own header is not needed.
CaptureResult RequeueBuffer(WaveCapture& capture) {
    // Call this once for each returned buffer, after its data has been read: the header is wiped,
    // dwBytesRecorded included, and the block is recorded over. A buffer the device still holds
    // fails at the unprepare and comes out as BufferRefused.
    const CaptureApi& api = *capture.Api;
    const auto slot = static_cast<std::size_t>(capture.RingPosition);
    WAVEHDR* header = capture.HeaderSlots[slot];
    CaptureResult result =
        TranslateDeviceCode(api.waveInUnprepareHeader(capture.InputDevice, header, sizeof(WAVEHDR)));
    if (!result.Ok()) return result;
    InitialiseHeader(*header, capture.DataSlots[slot], capture.BlockBytes);
    result =
        TranslateDeviceCode(api.waveInPrepareHeader(capture.InputDevice, header, sizeof(WAVEHDR)));
    if (!result.Ok()) return result;
    result = TranslateDeviceCode(api.waveInAddBuffer(capture.InputDevice, header, sizeof(WAVEHDR)));
    // Moves on even when the add failed: that buffer is out of circulation.
    if (++capture.RingPosition == capture.RingCount) capture.RingPosition = 0;
    return result;
}

// Recording stops and the pending buffers come back to the window as done; the device stays open
// and the ring allocated.
CaptureResult ResetInput(WaveCapture& capture) {
    return TranslateDeviceCode(capture.Api->waveInReset(capture.InputDevice));
}

// Calling it again does nothing to the device, as InputDeviceOpen is false by then.
void CloseCapture(WaveCapture& capture) {
    CloseInputDevice(capture);
}

void ReleaseRing(WaveCapture& capture) {
    const CaptureApi& api = *capture.Api;
    // Goes over all the slots, not just those below RingCount, because StartRing may have lowered
    // the count while the later slots still own memory.
    for (std::size_t slot = 0; slot < RingSlots; ++slot) {
        WAVEHDR*& header = capture.HeaderSlots[slot];
        // A header must be unprepared before its memory is freed, and that takes a device handle.
        if (header != nullptr && capture.InputDevice != nullptr) {
            api.waveInUnprepareHeader(capture.InputDevice, header, sizeof(WAVEHDR));
        }
        FreeLocal(api, header);
        FreeLocal(api, capture.DataSlots[slot]);
    }
}

}  // namespace keylark
