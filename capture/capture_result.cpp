/*
 * Turns a wave-input return code into the program's own fault by a linear search of a small
 * constant table, and hands the raw code on unchanged beside it.
 */
#include "capture_result.h"

#include <array>

namespace keylark {

namespace {

struct CodeMeaning {
    MMRESULT Code;
    CaptureFault Fault;
};

// The codes wave input gives; any other is a DeviceFault.
constexpr std::array<CodeMeaning, 8> CodeMeanings{{
    {MMSYSERR_NOERROR, CaptureFault::None},
    {MMSYSERR_BADDEVICEID, CaptureFault::NoDevice},
    {MMSYSERR_NODRIVER, CaptureFault::NoDevice},
    {MMSYSERR_ALLOCATED, CaptureFault::DeviceBusy},
    {WAVERR_BADFORMAT, CaptureFault::FormatRefused},
    {MMSYSERR_NOMEM, CaptureFault::OutOfMemory},
    {WAVERR_UNPREPARED, CaptureFault::BufferRefused},
    {WAVERR_STILLPLAYING, CaptureFault::BufferRefused},
}};

}  // namespace

CaptureResult TranslateDeviceCode(MMRESULT code) {
    for (const CodeMeaning& meaning : CodeMeanings) {
        if (meaning.Code == code) return {meaning.Fault, code};
    }
    // Only MMSYSERR_NOERROR maps to None, so a code the table lacks is still reported as a
    // failure.
    return {CaptureFault::DeviceFault, code};
}

}  // namespace keylark
