#include "capture_control.h"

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

}  // namespace

void StartCapture(CaptureControl& control, Decoder& decoder) {
    const CaptureApi& api = *control.Wave.Api;
    DecoderState& st = decoder.State;
    WorkingBuffers& buffers = decoder.Buffers;
    const std::uint32_t blockLength = decoder.Settings.BlockLength;
    control.RingFeedsPieces = control.PieceLength != 0 && control.Pieces;
    if (!OpenCapture(control.Wave, false, true,
                     static_cast<std::uint32_t>(decoder.Settings.SampleRate),
                     control.RingFeedsPieces ? control.PieceLength : blockLength,
                     control.MainWindow)
             .Ok()) {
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
    if (!StartRing(control.Wave).Ok()) {
        ReportFailure(control, UnableToRecordAudio);
        return;
    }
    st.BlockCount = 0;
    st.BlocksProcessed = 0;
    ArmProcessingTimer(control);
}

void StopCapture(CaptureControl& control, Decoder& decoder) {
    DecoderState& st = decoder.State;
    st.Capturing = false;
    control.Wave.Api->KillTimer(control.MainWindow, ProcessingTimerId);
    ResetInput(control.Wave);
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
    // Buffers given back by a stop's reset stay with the ring.
    if (decoder.State.Capturing && !RequeueBuffer(control.Wave).Ok()) {
        ReportFailure(control, UnableToReturnAudioBuffer);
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
