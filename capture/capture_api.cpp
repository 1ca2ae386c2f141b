/*
 * Binds each entry of capture's call table to the Windows function of the same name.
 */
#include "capture_api.h"

namespace keylark {

// External linkage comes from the header's extern declaration. Initializers must follow the
// struct's order; an omitted one would be null.
const CaptureApi RealCaptureApi{
    .waveInOpen = &::waveInOpen,
    .waveInClose = &::waveInClose,
    .waveInPrepareHeader = &::waveInPrepareHeader,
    .waveInUnprepareHeader = &::waveInUnprepareHeader,
    .waveInAddBuffer = &::waveInAddBuffer,
    .waveInStart = &::waveInStart,
    .waveInStop = &::waveInStop,
    .waveInReset = &::waveInReset,
    .LocalAlloc = &::LocalAlloc,
    .LocalFree = &::LocalFree,
    .MessageBoxW = &::MessageBoxW,
    .SendMessageW = &::SendMessageW,
    .SetTimer = &::SetTimer,
    .KillTimer = &::KillTimer,
    .PeekMessageW = &::PeekMessageW,
    .GetTickCount64 = &::GetTickCount64,
};

}  // namespace keylark
