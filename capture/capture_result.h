// What a step of capture came to, in the program's own words, with the
// device's code kept beside them. Every capture step answers with one of
// these; the device's codes become these words in TranslateDeviceCode alone.
#pragma once

#include <windows.h>  // with mmsystem.h: MMRESULT

#include <cstdint>

namespace keylark {

enum class CaptureFault : std::uint8_t {
    None,
    NoDevice,       // no input device, or no driver for one
    DeviceBusy,     // another program holds the device
    FormatRefused,  // the device does not record 16-bit mono at the rate asked
    NoHandle,       // the device reported an open but gave no handle
    OutOfMemory,    // the device or the local heap had no memory for a buffer
    NoBuffer,       // not a single buffer could be put in circulation
    BufferRefused,  // the device would not take a buffer back, or let it go
    DeviceFault,    // any other answer of the device
};

struct CaptureResult {
    CaptureFault Fault = CaptureFault::None;
    // The device's own answer; MMSYSERR_NOERROR where the fault is the
    // program's finding (no handle, no buffer, no heap memory).
    MMRESULT DeviceCode = MMSYSERR_NOERROR;

    bool Ok() const { return Fault == CaptureFault::None; }
};

inline constexpr CaptureResult CaptureSucceeded{};

// A fault the program found by itself, with no code of the device's.
inline constexpr CaptureResult FaultOf(CaptureFault fault) {
    return {fault, MMSYSERR_NOERROR};
}

// The one place where the device's codes are read.
CaptureResult TranslateDeviceCode(MMRESULT code);

}  // namespace keylark
