#include "capture_control.h"

#include <algorithm>
#include <cstring>

#include "capture_errors.h"
#include "core/decoder.h"
#include "core/processing_cycle.h"

namespace keylark {

namespace {

// The box is modal and owned by the main window; closing that window ends the program.
void ReportFailure(const CaptureControl& control, const wchar_t* text) {
    const CaptureApi& api = *control.Wave.Api;
    api.MessageBoxW(control.MainWindow, text, ErrorCaption, MB_OK);
    api.SendMessageW(control.MainWindow, WM_CLOSE, 0, 0);
}

// The old buffer goes back to the heap before the new one is taken.
template <typename T>
bool ReplaceZeroed(const CaptureApi& api, T*& buffer, std::size_t bytes) {
    FreeLocal(api, buffer);
    buffer = AllocateZeroed<T>(api, bytes);
    return buffer != nullptr;
}

// The reset has given every queued buffer back, each with its MM_WIM_DATA
// message. They are completed here rather than when the loop comes to them: a
// start queued behind the stop (two commands posted back to back) would free
// their headers first. Posted messages only, so that no command sent from
// another thread runs inside the stop.
void CompleteReturnedBuffers(CaptureControl& control, Decoder& decoder) {
    MSG message{};
    while (control.Wave.Api->PeekMessageW(&message, control.MainWindow, MM_WIM_DATA, MM_WIM_DATA,
                                          PM_REMOVE | PM_QS_POSTMESSAGE)) {
        OnBufferDone(control, decoder, reinterpret_cast<const WAVEHDR*>(message.lParam));
    }
}

std::uint32_t RingBufferLength(const CaptureControl& control, const Decoder& decoder) {
    return control.RingFeedsPieces ? control.PieceLength : decoder.Settings.BlockLength;
}

std::uint64_t Now(const CaptureControl& control) {
    return control.Wave.Api->GetTickCount64();
}

CaptureResult OpenRing(CaptureControl& control, const Decoder& decoder) {
    return OpenCapture(control.Wave, false, true,
                       static_cast<std::uint32_t>(decoder.Settings.SampleRate),
                       RingBufferLength(control, decoder), control.MainWindow);
}

void Tell(const CaptureControl& control, InputChange change) {
    if (control.Notice) control.Notice(change);
}

// The ring is started: from now on a buffer is due at least every buffer
// length, the first once the device has had time to start.
void ExpectBuffers(CaptureControl& control, const Decoder& decoder) {
    const std::uint64_t bufferMs = std::uint64_t{1000} * RingBufferLength(control, decoder) /
                                   static_cast<std::uint64_t>(decoder.Settings.SampleRate);
    control.Watch.SilenceLimitMs =
        std::max(SilentBuffersOfALostDevice * bufferMs, ShortestSilenceOfALostDeviceMs);
    control.Watch.BufferDueByMs = Now(control) + DeviceStartAllowanceMs + control.Watch.SilenceLimitMs;
}

// The device is closed and what it held completed; capturing goes on, waiting
// for the device to come back. Said once, however often it is lost again
// before any buffer comes.
void LoseDevice(CaptureControl& control, Decoder& decoder) {
    CloseCapture(control.Wave);
    CompleteReturnedBuffers(control, decoder);
    control.Watch.LastReopenMs = Now(control);
    if (control.Watch.DeviceGone) return;
    control.Watch.DeviceGone = true;
    Tell(control, InputChange::Lost);
}

// Quietly: the device is said back only when its buffers flow. A failure
// leaves it closed, for the next turn.
void ReopenDevice(CaptureControl& control, const Decoder& decoder) {
    control.Watch.LastReopenMs = Now(control);
    CaptureResult result = OpenRing(control, decoder);
    if (result.Ok()) result = StartRing(control.Wave);
    if (result.Ok()) {
        ExpectBuffers(control, decoder);
    } else {
        CloseCapture(control.Wave);
    }
}

}  // namespace

void StartCapture(CaptureControl& control, Decoder& decoder) {
    const CaptureApi& api = *control.Wave.Api;
    DecoderState& st = decoder.State;
    WorkingBuffers& buffers = decoder.Buffers;
    const std::uint32_t blockLength = decoder.Settings.BlockLength;
    control.RingFeedsPieces = control.PieceLength != 0 && control.Pieces;
    const bool waitingForDevice = control.Watch.DeviceGone;
    const CaptureResult opened = OpenRing(control, decoder);
    if (!opened.Ok() && !waitingForDevice) {
        ReportFailure(control, UnableToInitialiseAudio);
        return;
    }
    st.Capturing = true;
    // The working buffers hold a whole block whatever the ring's buffers hold.
    buffers.AnalysisBufferBytes = control.RingFeedsPieces
                                      ? static_cast<std::uint32_t>(sizeof(std::int16_t)) * blockLength
                                      : GetBlockBytes(control.Wave);
    if (!ReplaceZeroed(api, buffers.AnalysisBuffer, buffers.AnalysisBufferBytes) ||
        !ReplaceZeroed(api, buffers.EnvelopeArray, sizeof(double) * blockLength)) {
        ReportFailure(control, UnableToAllocateBuffers);
        return;
    }
    st.RangeLow = -32768;
    st.RangeHigh = 32767;
    const bool recording = opened.Ok() && StartRing(control.Wave).Ok();
    if (!recording && !waitingForDevice) {
        ReportFailure(control, UnableToRecordAudio);
        return;
    }
    st.BlockCount = 0;
    st.BlocksProcessed = 0;
    if (recording) {
        ExpectBuffers(control, decoder);
    } else {
        // Still gone: the timer's ticks go on trying it.
        CloseCapture(control.Wave);
        control.Watch.LastReopenMs = Now(control);
    }
    ArmProcessingTimer(control);
}

void StopCapture(CaptureControl& control, Decoder& decoder) {
    DecoderState& st = decoder.State;
    st.Capturing = false;
    control.Wave.Api->KillTimer(control.MainWindow, ProcessingTimerId);
    // A device lost meanwhile is closed already.
    if (control.Wave.InputDeviceOpen) ResetInput(control.Wave);
    CloseCapture(control.Wave);
    st.BlockCount = 0;
    st.BlocksProcessed = 0;
    CompleteReturnedBuffers(control, decoder);
}

void OnStartStopCommand(CaptureControl& control, Decoder& decoder) {
    if (decoder.Guard.StartDeferred) {
        decoder.Guard.StartDeferred = false;
        return;
    }
    // A stop releases nothing, so it may run inside a pass; a start replaces
    // the buffers the pass is walking and waits for it unless none runs.
    if (decoder.State.Capturing) {
        StopCapture(control, decoder);
    } else if (!DeferStartWhilePassRuns(decoder)) {
        StartCapture(control, decoder);
    }
}

// The decision pass reads only the EnvelopeArray, so a block copied here
// during a prompt inside a pass does not change the block the pass is on.
void OnBufferDone(CaptureControl& control, Decoder& decoder, const WAVEHDR* header) {
    if (header == nullptr) return;
    WorkingBuffers& buffers = decoder.Buffers;
    if (control.RingFeedsPieces) {
        // Every sample counts, also from a buffer a reset gave back part filled.
        control.Pieces({reinterpret_cast<const std::int16_t*>(header->lpData),
                        header->dwBytesRecorded / sizeof(std::int16_t)});
    } else if (buffers.AnalysisBuffer != nullptr &&
               header->dwBytesRecorded == buffers.AnalysisBufferBytes) {
        // A partly filled buffer (given back by a reset) is no block.
        std::memcpy(buffers.AnalysisBuffer, header->lpData, buffers.AnalysisBufferBytes);
        ++decoder.State.BlockCount;
    }
    // Buffers given back by a reset (a stop's, or a lost device's) stay with
    // the ring: the device is closed by the time they are completed.
    if (!decoder.State.Capturing || !control.Wave.InputDeviceOpen) return;
    // Only a buffer with sound in it shows the device alive: one that keeps
    // handing its buffers back empty is as lost as a silent one.
    if (header->dwBytesRecorded > 0) {
        control.Watch.BufferDueByMs = Now(control) + control.Watch.SilenceLimitMs;
        if (control.Watch.DeviceGone) {
            control.Watch.DeviceGone = false;
            Tell(control, InputChange::Back);
        }
    }
    // A device that will not take its buffer back records nothing more: it
    // is lost, as a silent one is, rather than the program ended.
    if (!RequeueBuffer(control.Wave).Ok()) LoseDevice(control, decoder);
}

void WatchInput(CaptureControl& control, Decoder& decoder) {
    if (!decoder.State.Capturing) return;
    const InputWatch& watch = control.Watch;
    const std::uint64_t now = Now(control);
    if (control.Wave.InputDeviceOpen) {
        if (now >= watch.BufferDueByMs) LoseDevice(control, decoder);
    } else if (watch.DeviceGone && now - watch.LastReopenMs >= ReopenPeriodMs) {
        ReopenDevice(control, decoder);
    }
}

void ArmProcessingTimer(CaptureControl& control) {
    control.Wave.Api->SetTimer(control.MainWindow, ProcessingTimerId, ProcessingPeriodMs, nullptr);
}

void OnTimer(UINT_PTR timerId, Decoder& decoder, DecoderOutlet& outlet) {
    if (timerId == ProcessingTimerId) ProcessingCycle(decoder, outlet);
}

void ReleaseCaptureBuffers(CaptureControl& control, Decoder& decoder) {
    const CaptureApi& api = *control.Wave.Api;
    CloseCapture(control.Wave);
    ReleaseRing(control.Wave);
    FreeLocal(api, decoder.Buffers.AnalysisBuffer);
    FreeLocal(api, decoder.Buffers.EnvelopeArray);
}

}  // namespace keylark
