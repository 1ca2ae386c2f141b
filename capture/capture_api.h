// The platform calls capture makes: wave input, the local heap, the error box,
// the close request, the processing timer, the window's queue of
// buffer-done messages and the clock that tells a silent device. The program always uses the
// real table; tests hand in one of their own to make any call fail.
#pragma once

#include <windows.h>  // with mmsystem.h: the wave-input calls

#include <cstddef>

namespace keylark {

struct CaptureApi {
    decltype(&::waveInOpen) waveInOpen;
    decltype(&::waveInClose) waveInClose;
    decltype(&::waveInPrepareHeader) waveInPrepareHeader;
    decltype(&::waveInUnprepareHeader) waveInUnprepareHeader;
    decltype(&::waveInAddBuffer) waveInAddBuffer;
    decltype(&::waveInStart) waveInStart;
    decltype(&::waveInStop) waveInStop;
    decltype(&::waveInReset) waveInReset;
    decltype(&::LocalAlloc) LocalAlloc;
    decltype(&::LocalFree) LocalFree;
    decltype(&::MessageBoxW) MessageBoxW;
    decltype(&::SendMessageW) SendMessageW;
    decltype(&::SetTimer) SetTimer;
    decltype(&::KillTimer) KillTimer;
    decltype(&::PeekMessageW) PeekMessageW;
    decltype(&::GetTickCount64) GetTickCount64;
};

extern const CaptureApi RealCaptureApi;

// Zero-filled memory from the local heap; nullptr when there is none.
template <typename T>
T* AllocateZeroed(const CaptureApi& api, std::size_t bytes) {
    return static_cast<T*>(api.LocalAlloc(LMEM_ZEROINIT, bytes));
}

// Frees a block taken by AllocateZeroed, once: the reference is emptied.
template <typename T>
void FreeLocal(const CaptureApi& api, T*& block) {
    if (block == nullptr) return;
    api.LocalFree(block);
    block = nullptr;
}

}  // namespace keylark
