#include "wave_capture.h"

namespace keylark {

namespace {

void InitialiseHeader(WAVEHDR& header, char* data, std::uint32_t bytes) {
    header = WAVEHDR{};
    header.lpData = data;
    header.dwBufferLength = bytes;
}

void FillCaptureFormat(WAVEFORMATEX& format) {
    format.wFormatTag = CaptureFormatTag;
    format.nChannels = 1;
    format.wBitsPerSample = CaptureBitsPerSample;
    format.nBlockAlign = CaptureBitsPerSample / 8;
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    format.cbSize = 0;
}

int CloseInputDevice(WaveCapture& capture) {
    const CaptureApi& api = *capture.Api;
    if (capture.InputDeviceOpen) {
        api.waveInReset(capture.InputDevice);
        api.waveInClose(capture.InputDevice);
    }
    capture.InputDeviceOpen = false;
    return 1;
}

// 0, the platform's code, or 1 for a success that gave no handle.
MMRESULT OpenInputDevice(WaveCapture& capture, HWND window) {
    if (capture.InputDeviceOpen) CloseInputDevice(capture);
    FillCaptureFormat(capture.CaptureFormat);
    const MMRESULT result =
        capture.Api->waveInOpen(&capture.InputDevice, WAVE_MAPPER, &capture.CaptureFormat,
                                reinterpret_cast<DWORD_PTR>(window), 0, CALLBACK_WINDOW);
    if (result != MMSYSERR_NOERROR) return result;
    if (capture.InputDevice == nullptr) return 1;
    capture.InputDeviceOpen = true;
    return MMSYSERR_NOERROR;
}

// Allocation stops at the first failure; a ring of at least one buffer is
// accepted and runs with that many.
int AllocateRing(WaveCapture& capture) {
    const CaptureApi& api = *capture.Api;
    capture.RingPosition = 0;
    ReleaseRing(capture);
    if (capture.InputDevice == nullptr) return 1;
    capture.RingCount = 0;
    for (std::size_t slot = 0; slot < RingSlots; ++slot) {
        char*& data = capture.DataSlots[slot];
        WAVEHDR*& header = capture.HeaderSlots[slot];
        data = AllocateZeroed<char>(api, capture.BlockBytes);
        if (data == nullptr) break;
        header = AllocateZeroed<WAVEHDR>(api, sizeof(WAVEHDR));
        if (header == nullptr) {
            FreeLocal(api, data);
            break;
        }
        InitialiseHeader(*header, data, capture.BlockBytes);
        if (api.waveInPrepareHeader(capture.InputDevice, header, sizeof(WAVEHDR)) !=
            MMSYSERR_NOERROR) {
            FreeLocal(api, data);
            FreeLocal(api, header);
            break;
        }
        ++capture.RingCount;
    }
    return capture.RingCount < 1 ? 1 : 0;
}

}  // namespace

bool OpenCapture(WaveCapture& capture, bool outputEnabled, bool inputEnabled,
                 std::uint32_t sampleRate, std::uint32_t blockLength, HWND window) {
    if (capture.CaptureOpen) CloseCapture(capture);
    capture.BlockBytes = CaptureBitsPerSample / 8 * blockLength;
    capture.CaptureFormat.nSamplesPerSec = sampleRate;
    capture.OutputEnabled = outputEnabled;
    capture.InputEnabled = inputEnabled;
    capture.CaptureOpen = false;
    // A failure leaves what was opened so far; CloseCapture closes it later.
    if (OpenInputDevice(capture, window) != MMSYSERR_NOERROR) return false;
    // Nothing may be recorded before StartRing.
    capture.Api->waveInStop(capture.InputDevice);
    if (AllocateRing(capture) != 0) return false;
    capture.CaptureOpen = true;
    return true;
}

std::uint32_t GetBlockBytes(const WaveCapture& capture) {
    return capture.BlockBytes;
}

int StartRing(WaveCapture& capture) {
    const CaptureApi& api = *capture.Api;
    if (capture.RingCount <= 0) return 1;
    for (std::int32_t slot = 0; slot < capture.RingCount; ++slot) {
        WAVEHDR* header = capture.HeaderSlots[static_cast<std::size_t>(slot)];
        // The buffers added before a failing one stay in circulation.
        if ((header->dwFlags & WHDR_PREPARED) == 0 ||
            api.waveInAddBuffer(capture.InputDevice, header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
            capture.RingCount = slot;
            break;
        }
    }
    if (capture.RingCount == 0) return 1;
    api.waveInStart(capture.InputDevice);
    capture.RingPosition = 0;
    return 0;
}

// The device gives buffers back in the order they were added, so the one just
// returned is the slot at RingPosition; the message's own header is not needed.
MMRESULT RequeueBuffer(WaveCapture& capture) {
    const CaptureApi& api = *capture.Api;
    const auto slot = static_cast<std::size_t>(capture.RingPosition);
    WAVEHDR* header = capture.HeaderSlots[slot];
    MMRESULT result = api.waveInUnprepareHeader(capture.InputDevice, header, sizeof(WAVEHDR));
    if (result != MMSYSERR_NOERROR) return result;
    InitialiseHeader(*header, capture.DataSlots[slot], capture.BlockBytes);
    result = api.waveInPrepareHeader(capture.InputDevice, header, sizeof(WAVEHDR));
    if (result != MMSYSERR_NOERROR) return result;
    result = api.waveInAddBuffer(capture.InputDevice, header, sizeof(WAVEHDR));
    // Moves on even when the add failed: that buffer is out of circulation.
    if (++capture.RingPosition == capture.RingCount) capture.RingPosition = 0;
    return result;
}

MMRESULT ResetInput(WaveCapture& capture) {
    return capture.Api->waveInReset(capture.InputDevice);
}

int CloseCapture(WaveCapture& capture) {
    CloseInputDevice(capture);
    return 0;
}

int ReleaseRing(WaveCapture& capture) {
    const CaptureApi& api = *capture.Api;
    for (std::size_t slot = 0; slot < RingSlots; ++slot) {
        WAVEHDR*& header = capture.HeaderSlots[slot];
        if (header != nullptr && capture.InputDevice != nullptr) {
            api.waveInUnprepareHeader(capture.InputDevice, header, sizeof(WAVEHDR));
        }
        FreeLocal(api, header);
        FreeLocal(api, capture.DataSlots[slot]);
    }
    return 0;
}

}  // namespace keylark
