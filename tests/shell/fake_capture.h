// A wave-input device that opens, prepares and queues without a sound server,
// so the main window can start and stop capture in a test. Heap, boxes, the
// close request and the timer are the real ones, but for the box, which the
// shell's fake records.
#pragma once

#include <windows.h>

#include "capture/capture_api.h"
#include "shell_fakes.h"

namespace keylark::test {

struct FakeDevice {
    int Opens = 0;
    int Closes = 0;
    bool Open = false;
};

inline FakeDevice Device;

inline MMRESULT WINAPI FakeWaveInOpen(LPHWAVEIN device, UINT, LPCWAVEFORMATEX, DWORD_PTR, DWORD_PTR,
                                      DWORD) {
    ++Device.Opens;
    Device.Open = true;
    *device = reinterpret_cast<HWAVEIN>(0x51);
    return MMSYSERR_NOERROR;
}

inline MMRESULT WINAPI FakeWaveInClose(HWAVEIN) {
    ++Device.Closes;
    Device.Open = false;
    return MMSYSERR_NOERROR;
}

inline MMRESULT WINAPI FakePrepare(HWAVEIN, LPWAVEHDR header, UINT) {
    header->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

inline MMRESULT WINAPI FakeUnprepare(HWAVEIN, LPWAVEHDR header, UINT) {
    header->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

inline MMRESULT WINAPI FakeAddBuffer(HWAVEIN, LPWAVEHDR, UINT) {
    return MMSYSERR_NOERROR;
}
inline MMRESULT WINAPI FakeDeviceCall(HWAVEIN) {
    return MMSYSERR_NOERROR;
}

inline const CaptureApi FakeCaptureApi{
    FakeWaveInOpen, FakeWaveInClose, FakePrepare,    FakeUnprepare, FakeAddBuffer,
    FakeDeviceCall, FakeDeviceCall,  FakeDeviceCall, ::LocalAlloc,  ::LocalFree,
    FakeMessageBox, ::SendMessageW,  ::SetTimer,     ::KillTimer,   ::PeekMessageW,
    ::GetTickCount64,
};

}  // namespace keylark::test
