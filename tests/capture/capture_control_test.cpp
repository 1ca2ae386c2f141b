// Start/Stop, the buffer-done message and the processing timer against the
// fake device: the decoder's counters and buffers, the error boxes, and what a
// command may do while a block is being processed.
#include "capture/capture_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "capture/capture_errors.h"
#include "core/decoder.h"
#include "core/decoder_outlet.h"
#include "fake_wave_input.h"

namespace keylark {
namespace {

using testing::Call;
using testing::FakeWaveInput;

constexpr DWORD kBlockBytes = 2 * DefaultBlockLength;
constexpr SIZE_T kEnvelopeBytes = sizeof(double) * DefaultBlockLength;
// LocalAlloc calls of a start: ten data blocks and headers, then the two working buffers.
constexpr int kAnalysisAllocation = 21;
constexpr int kEnvelopeAllocation = 22;

HWND MainWindow() {
    return reinterpret_cast<HWND>(0x4242);
}

class CaptureControlTest : public ::testing::Test {
  protected:
    CaptureControlTest() { Renew(); }

    // A new device, capture and decoder, for each row of a table.
    void Renew() {
        fake.reset();
        fake = std::make_unique<FakeWaveInput>();
        control = CaptureControl{};
        control.Wave.Api = &fake->Api();
        control.MainWindow = MainWindow();
        control.Notice = [this](InputChange change) { notices.push_back(change); };
        notices.clear();
        decoder = std::make_unique<Decoder>();
    }

    // The clock reaches ms and the processing timer ticks.
    void TickAt(ULONGLONG ms) {
        fake->NowMs = ms;
        WatchInput(control, *decoder);
    }

    // Open attempts so far, refused ones too.
    int OpenAttempts() const { return fake->Count("waveInOpen"); }

    // The device fills its oldest buffer with a ramp from firstSample; the
    // window handles the message at once.
    WAVEHDR* DeliverBlock(std::int16_t firstSample, DWORD bytes = kBlockBytes) {
        fake->FinishNext(bytes, firstSample);
        WAVEHDR* header = fake->TakeMessage();
        OnBufferDone(control, *decoder, header);
        return header;
    }

    // The Events from index `from` on.
    std::vector<std::string> EventsSince(std::size_t from) const {
        return {fake->Events.begin() + static_cast<std::ptrdiff_t>(from), fake->Events.end()};
    }

    std::unique_ptr<FakeWaveInput> fake;
    CaptureControl control;
    std::unique_ptr<Decoder> decoder;
    std::vector<InputChange> notices;  // what the program was told, in order
};

using Notices = std::vector<InputChange>;
constexpr InputChange Lost = InputChange::Lost;
constexpr InputChange Back = InputChange::Back;

TEST_F(CaptureControlTest, StartOpensTakesZeroedBuffersResetsTheCountersAndArmsTheTimer) {
    DecoderState& st = decoder->State;
    st.BlockCount = 3;
    st.BlocksProcessed = 2;
    st.DotLength = 640;

    StartCapture(control, *decoder);

    EXPECT_TRUE(st.Capturing);
    EXPECT_EQ(st.BlockCount, 0);
    EXPECT_EQ(st.BlocksProcessed, 0);
    EXPECT_EQ(st.RangeHigh, 32767);
    EXPECT_EQ(st.RangeLow, -32768);
    EXPECT_EQ(st.DotLength, 640);
    const WorkingBuffers& b = decoder->Buffers;
    EXPECT_EQ(b.AnalysisBufferBytes, kBlockBytes);
    ASSERT_TRUE(fake->IsLive(b.AnalysisBuffer));
    ASSERT_TRUE(fake->IsLive(b.EnvelopeArray));
    EXPECT_EQ(fake->Heap[b.AnalysisBuffer].Bytes, kBlockBytes);
    EXPECT_EQ(fake->Heap[b.EnvelopeArray].Bytes, kEnvelopeBytes);
    EXPECT_EQ(fake->Heap[b.AnalysisBuffer].Flags, static_cast<UINT>(LMEM_ZEROINIT));
    EXPECT_EQ(fake->Heap[b.EnvelopeArray].Flags, static_cast<UINT>(LMEM_ZEROINIT));
    EXPECT_EQ(fake->OpenedFormat.nSamplesPerSec, 8000u);
    EXPECT_EQ(fake->OpenedCallback, reinterpret_cast<DWORD_PTR>(MainWindow()));
    EXPECT_EQ(fake->Queue.size(), 10u);
    EXPECT_EQ(fake->Events.back(), "SetTimer 101 20");
    EXPECT_TRUE(fake->MessageBoxes.empty());
}

struct StartFailureCase {
    const char* what;
    void (*arrange)(FakeWaveInput&);
    const wchar_t* message;  // nullptr: the start goes on
    bool capturing;
    bool rangesReset;
};

const StartFailureCase kStartFailureCases[] = {
    {"waveInOpen refuses", [](FakeWaveInput& f) { f.FailCall(Call::waveInOpen, 1, 2); },
     UnableToInitialiseAudio, false, false},
    {"waveInOpen succeeds with no handle", [](FakeWaveInput& f) { f.OpenGivesNoHandle = true; },
     UnableToInitialiseAudio, false, false},
    {"no ring buffer can be allocated", [](FakeWaveInput& f) { f.FailCall(Call::LocalAlloc, 1); },
     UnableToInitialiseAudio, false, false},
    {"no ring header can be allocated", [](FakeWaveInput& f) { f.FailCall(Call::LocalAlloc, 2); },
     UnableToInitialiseAudio, false, false},
    {"no ring buffer can be prepared",
     [](FakeWaveInput& f) { f.FailCall(Call::waveInPrepareHeader, 1); }, UnableToInitialiseAudio,
     false, false},
    {"a later ring buffer cannot be allocated",
     [](FakeWaveInput& f) { f.FailCall(Call::LocalAlloc, 15); }, nullptr, true, true},
    {"the AnalysisBuffer cannot be allocated",
     [](FakeWaveInput& f) { f.FailCall(Call::LocalAlloc, kAnalysisAllocation); },
     UnableToAllocateBuffers, true, false},
    {"the EnvelopeArray cannot be allocated",
     [](FakeWaveInput& f) { f.FailCall(Call::LocalAlloc, kEnvelopeAllocation); },
     UnableToAllocateBuffers, true, false},
    {"no buffer can be added", [](FakeWaveInput& f) { f.FailCall(Call::waveInAddBuffer, 1); },
     UnableToRecordAudio, true, true},
    {"a later buffer cannot be added",
     [](FakeWaveInput& f) { f.FailCall(Call::waveInAddBuffer, 4); }, nullptr, true, true},
};

TEST_F(CaptureControlTest, AFailedStartShowsItsErrorThenAsksTheWindowToClose) {
    for (const StartFailureCase& c : kStartFailureCases) {
        SCOPED_TRACE(c.what);
        Renew();
        c.arrange(*fake);
        decoder->State.BlockCount = 3;

        StartCapture(control, *decoder);

        const DecoderState& st = decoder->State;
        EXPECT_EQ(st.Capturing, c.capturing);
        EXPECT_EQ(st.RangeHigh, c.rangesReset ? 32767 : 0);
        EXPECT_EQ(st.RangeLow, c.rangesReset ? -32768 : 0);
        if (c.message == nullptr) {
            EXPECT_TRUE(fake->MessageBoxes.empty());
            EXPECT_EQ(st.BlockCount, 0);
            EXPECT_EQ(fake->Events.back(), "SetTimer 101 20");
            continue;
        }
        // The steps after the failing one do not run: no counter reset, no timer.
        EXPECT_EQ(st.BlockCount, 3);
        EXPECT_EQ(fake->Count("SetTimer 101 20"), 0);
        ASSERT_EQ(fake->MessageBoxes.size(), 1u);
        const testing::MessageBoxShown& box = fake->MessageBoxes[0];
        EXPECT_EQ(box.Owner, MainWindow());
        EXPECT_EQ(box.Text, c.message);
        EXPECT_EQ(box.Caption, L"Error");
        EXPECT_EQ(box.Type, static_cast<UINT>(MB_OK));
        const std::vector<std::string> last{"MessageBoxW", "SendMessageW WM_CLOSE"};
        EXPECT_EQ(EventsSince(fake->Events.size() - 2), last);
    }
}

// A ring for a decoder of its own: buffers of the piece's length, the same
// working buffers, the same failures, and every sample recorded to the sink,
// from a part-filled buffer too, while the block decoder sees no block.
TEST_F(CaptureControlTest, ARingOfPiecesFeedsItsSinkWithTheSameFaults) {
    constexpr std::uint32_t kPieceLength = 2048;
    std::vector<std::int16_t> received;
    const auto piecesFor = [&](CaptureControl& c) {
        c.PieceLength = kPieceLength;
        c.Pieces = [&](std::span<const std::int16_t> s) {
            received.insert(received.end(), s.begin(), s.end());
        };
    };
    for (const StartFailureCase& c : kStartFailureCases) {
        SCOPED_TRACE(c.what);
        Renew();
        piecesFor(control);
        c.arrange(*fake);
        StartCapture(control, *decoder);
        EXPECT_EQ(decoder->State.Capturing, c.capturing);
        EXPECT_EQ(fake->MessageBoxes.size(), c.message ? 1u : 0u);
        if (c.message) {
            EXPECT_EQ(fake->MessageBoxes[0].Text, c.message);
        }
    }

    Renew();
    piecesFor(control);
    StartCapture(control, *decoder);
    ASSERT_EQ(fake->Queue.size(), 10u);
    EXPECT_EQ(fake->Queue.front()->dwBufferLength, 2 * kPieceLength);
    EXPECT_EQ(decoder->Buffers.AnalysisBufferBytes, kBlockBytes);
    EXPECT_EQ(fake->Heap[decoder->Buffers.AnalysisBuffer].Bytes, kBlockBytes);
    WAVEHDR* full = DeliverBlock(100, 2 * kPieceLength);
    EXPECT_EQ(fake->Queue.back(), full);  // back to the device
    // 50 samples, handed back as a reset does it: the stop completes it.
    WAVEHDR* partial = fake->FinishNext(100, 5000);
    StopCapture(control, *decoder);
    EXPECT_EQ(fake->Unprepares[partial], 0);  // stopped: not put back

    ASSERT_EQ(received.size(), kPieceLength + 50);
    EXPECT_EQ(received.front(), 100);
    EXPECT_EQ(received[kPieceLength - 1], static_cast<std::int16_t>(100 + kPieceLength - 1));
    EXPECT_EQ(received[kPieceLength], 5000);
    EXPECT_EQ(decoder->State.BlockCount, 0);
    EXPECT_EQ(decoder->Buffers.AnalysisBuffer[0], 0);
}

TEST_F(CaptureControlTest, ABufferDoneMessageWithoutAHeaderChangesNothing) {
    StartCapture(control, *decoder);
    const std::size_t before = fake->Events.size();

    OnBufferDone(control, *decoder, nullptr);

    EXPECT_EQ(decoder->State.BlockCount, 0);
    EXPECT_TRUE(EventsSince(before).empty());
    EXPECT_EQ(fake->Queue.size(), 10u);
}

struct BufferDoneCase {
    const char* what;
    DWORD bytesRecorded;
    bool stopFirst;  // the message is still queued at StopCapture, which completes it
    bool copied;
    bool requeued;
};

const BufferDoneCase kBufferDoneCases[] = {
    {"full, while capturing", kBlockBytes, false, true, true},
    {"short, while capturing", kBlockBytes - 2, false, false, true},
    {"full, after the stop", kBlockBytes, true, true, false},
    {"short, after the stop", 4096, true, false, false},
};

TEST_F(CaptureControlTest, AFullBufferIsCopiedAndCountedAndGoesBackOnlyWhileCapturing) {
    for (const BufferDoneCase& c : kBufferDoneCases) {
        SCOPED_TRACE(c.what);
        Renew();
        StartCapture(control, *decoder);
        WAVEHDR* header = fake->FinishNext(c.bytesRecorded, 1000);

        if (c.stopFirst) {
            StopCapture(control, *decoder);
        } else {
            OnBufferDone(control, *decoder, fake->TakeMessage());
        }

        const std::int16_t* analysis = decoder->Buffers.AnalysisBuffer;
        EXPECT_EQ(decoder->State.BlockCount, c.copied ? 1 : 0);
        EXPECT_EQ(analysis[0], c.copied ? 1000 : 0);
        EXPECT_EQ(analysis[DefaultBlockLength - 1],
                  c.copied ? static_cast<std::int16_t>(1000 + DefaultBlockLength - 1) : 0);
        EXPECT_EQ(fake->Unprepares[header], c.requeued ? 1 : 0);
        EXPECT_EQ(!fake->Queue.empty() && fake->Queue.back() == header, c.requeued);
        EXPECT_EQ(control.Wave.RingPosition, c.requeued ? 1 : 0);
    }
}

TEST_F(CaptureControlTest, StopKillsTheTimerResetsAndClosesAndKeepsTheBuffers) {
    StartCapture(control, *decoder);
    DeliverBlock(7);
    DeliverBlock(8);
    decoder->State.BlocksProcessed = 2;
    const WorkingBuffers kept = decoder->Buffers;
    const std::size_t before = fake->Events.size();

    StopCapture(control, *decoder);

    const std::vector<std::string> expected{"KillTimer 101", "waveInReset", "waveInReset",
                                            "waveInClose"};
    EXPECT_EQ(EventsSince(before), expected);
    const DecoderState& st = decoder->State;
    EXPECT_FALSE(st.Capturing);
    EXPECT_EQ(st.BlockCount, 0);
    EXPECT_EQ(st.BlocksProcessed, 0);
    EXPECT_EQ(st.RangeHigh, 32767);
    EXPECT_EQ(decoder->Buffers.AnalysisBuffer, kept.AnalysisBuffer);
    EXPECT_EQ(decoder->Buffers.EnvelopeArray, kept.EnvelopeArray);
    EXPECT_EQ(fake->LiveBlocks(), 22);
    EXPECT_EQ(decoder->Buffers.AnalysisBuffer[0], 8);

    // The reset gave back the ten queued buffers, none of them filled, and
    // the stop has taken their messages: none is left to name a header.
    EXPECT_EQ(fake->ReturnedByReset.size(), 10u);
    EXPECT_TRUE(fake->Posted.empty());
    EXPECT_EQ(st.BlockCount, 0);
    EXPECT_TRUE(fake->Queue.empty());
}

TEST_F(CaptureControlTest, StartStopStartReplacesEveryBufferOnceAndStartsAfresh) {
    StartCapture(control, *decoder);
    DeliverBlock(1);
    DeliverBlock(2);
    const auto firstHeaders = control.Wave.HeaderSlots;
    const auto firstData = control.Wave.DataSlots;
    const WorkingBuffers first = decoder->Buffers;
    StopCapture(control, *decoder);
    // Slots 0 and 1 were unprepared once already, to be put back.
    auto unprepares = fake->Unprepares;

    StartCapture(control, *decoder);

    EXPECT_EQ(fake->Opens, 2);
    for (std::size_t slot = 0; slot < RingSlots; ++slot) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(fake->Unprepares[firstHeaders[slot]], unprepares[firstHeaders[slot]] + 1);
        EXPECT_FALSE(fake->IsLive(firstHeaders[slot]));
        EXPECT_FALSE(fake->IsLive(firstData[slot]));
    }
    EXPECT_FALSE(fake->IsLive(first.AnalysisBuffer));
    EXPECT_FALSE(fake->IsLive(first.EnvelopeArray));
    // Each old working buffer goes back to the heap just before its successor is taken.
    for (const std::string size : {"81920", "327680"}) {
        const auto taken =
            std::find(fake->Events.rbegin(), fake->Events.rend(), "LocalAlloc " + size);
        ASSERT_NE(taken + 1, fake->Events.rend());
        EXPECT_EQ(*(taken + 1), "LocalFree " + size);
    }
    const std::int16_t* analysis = decoder->Buffers.AnalysisBuffer;
    EXPECT_TRUE(
        std::all_of(analysis, analysis + DefaultBlockLength, [](auto s) { return s == 0; }));
    EXPECT_EQ(decoder->State.BlockCount, 0);
    EXPECT_EQ(control.Wave.RingPosition, 0);
    EXPECT_EQ(fake->Queue.size(), 10u);
    DeliverBlock(3);
    EXPECT_EQ(decoder->State.BlockCount, 1);

    // At exit every block still taken goes back, each exactly once.
    StopCapture(control, *decoder);
    ReleaseCaptureBuffers(control, *decoder);
    EXPECT_EQ(fake->LiveBlocks(), 0);
    EXPECT_EQ(decoder->Buffers.AnalysisBuffer, nullptr);
    EXPECT_EQ(decoder->Buffers.EnvelopeArray, nullptr);
}

// Two Start/Stop commands posted back to back (another program can post
// them): both are handled before any message the stop's reset posts, and the
// start frees the ring those messages name.
TEST_F(CaptureControlTest, AStartRightAfterAStopLeavesNoMessageNamingAFreedBuffer) {
    StartCapture(control, *decoder);
    DeliverBlock(1);
    fake->FinishNext(kBlockBytes, 2);  // filled, its message not yet handled
    const auto firstHeaders = control.Wave.HeaderSlots;

    OnStartStopCommand(control, *decoder);
    EXPECT_EQ(decoder->Buffers.AnalysisBuffer[0], 2);  // the stop completed the full one
    OnStartStopCommand(control, *decoder);

    EXPECT_TRUE(decoder->State.Capturing);
    EXPECT_EQ(fake->Opens, 2);
    EXPECT_FALSE(fake->IsLive(firstHeaders[0]));
    EXPECT_TRUE(fake->Posted.empty());
    EXPECT_EQ(decoder->State.BlockCount, 0);
    DeliverBlock(3);
    EXPECT_EQ(decoder->State.BlockCount, 1);
    EXPECT_TRUE(fake->MessageBoxes.empty());
}

struct RingKind {
    const char* what;
    std::uint32_t pieceLength;  // 0: the block decoder's ring
    ULONGLONG silenceLimitMs;   // three buffer lengths, at least 2 s
};

const RingKind kRingKinds[] = {
    {"blocks of 5.12 s", 0, 15360},
    {"pieces of 256 ms", 2048, 2000},
};

// Buffers stop coming: nothing is said before the limit; at it the device is
// closed and the loss said once, with no box; it is then tried every 2 s,
// quietly, and said back only when a buffer comes, which counts and goes back.
TEST_F(CaptureControlTest, ADeviceWhoseBuffersStopIsSaidLostTriedEveryTwoSecondsAndSaidBack) {
    for (const RingKind& ring : kRingKinds) {
        SCOPED_TRACE(ring.what);
        Renew();
        std::size_t piecesReceived = 0;
        if (ring.pieceLength != 0) {
            control.PieceLength = ring.pieceLength;
            control.Pieces = [&](std::span<const std::int16_t> s) { piecesReceived += s.size(); };
        }
        const DWORD bufferBytes = ring.pieceLength != 0 ? 2 * ring.pieceLength : kBlockBytes;
        fake->NowMs = 1000;
        StartCapture(control, *decoder);
        fake->NowMs = 5000;
        DeliverBlock(1, bufferBytes);

        TickAt(5000 + ring.silenceLimitMs - 1);
        EXPECT_TRUE(notices.empty());
        EXPECT_TRUE(control.Wave.InputDeviceOpen);
        TickAt(5000 + ring.silenceLimitMs);
        const ULONGLONG lostAt = fake->NowMs;
        EXPECT_EQ(notices, Notices{Lost});
        EXPECT_FALSE(control.Wave.InputDeviceOpen);
        EXPECT_EQ(fake->Count("waveInClose"), 1);
        EXPECT_TRUE(fake->Posted.empty());  // what the reset gave back is completed
        EXPECT_TRUE(decoder->State.Capturing);
        EXPECT_TRUE(fake->MessageBoxes.empty());
        EXPECT_EQ(fake->Count("SendMessageW WM_CLOSE"), 0);

        // Two refusals (the server still away), then the device opens.
        fake->FailCalls(Call::waveInOpen, 2, 2, MMSYSERR_BADDEVICEID);
        const std::vector<std::pair<ULONGLONG, int>> attempts{
            {lostAt + 1999, 1}, {lostAt + 2000, 2}, {lostAt + 3999, 2},
            {lostAt + 4000, 3}, {lostAt + 6000, 4}, {lostAt + 7000, 4}};
        for (const auto& [ms, opensTried] : attempts) {
            SCOPED_TRACE(ms);
            TickAt(ms);
            EXPECT_EQ(OpenAttempts(), opensTried);
        }
        EXPECT_TRUE(control.Wave.InputDeviceOpen);
        EXPECT_EQ(fake->Queue.size(), 10u);
        EXPECT_EQ(fake->Queue.front()->dwBufferLength, bufferBytes);  // the same mode's ring
        EXPECT_EQ(notices, Notices{Lost});  // open, but no sound yet

        const int blocksBefore = decoder->State.BlockCount;
        WAVEHDR* first = DeliverBlock(2, bufferBytes);
        EXPECT_EQ(notices, (Notices{Lost, Back}));
        EXPECT_EQ(fake->Queue.back(), first);
        EXPECT_EQ(decoder->State.BlockCount, blocksBefore + (ring.pieceLength == 0 ? 1 : 0));
        if (ring.pieceLength != 0) {
            EXPECT_EQ(piecesReceived, 2u * ring.pieceLength);
        }
        EXPECT_TRUE(fake->MessageBoxes.empty());
    }
}

// A device found again loses its sound a second time: said again. One that
// opens but stays silent, or hands its buffers back empty, is closed and
// tried again without a word.
TEST_F(CaptureControlTest, ASecondLossIsSaidAgainAndADeviceThatOpensSilentIsNot) {
    constexpr ULONGLONG kLimit = 15360;
    // A ring just started has the device's start-up lag on top for its first buffer.
    constexpr ULONGLONG kFirstDue = DeviceStartAllowanceMs + kLimit;
    StartCapture(control, *decoder);
    TickAt(kFirstDue - 1);
    EXPECT_TRUE(notices.empty());
    TickAt(kFirstDue);
    ASSERT_EQ(notices, Notices{Lost});
    const ULONGLONG reopened = kFirstDue + ReopenPeriodMs;
    TickAt(reopened);  // opens, and says nothing
    ASSERT_TRUE(control.Wave.InputDeviceOpen);
    fake->NowMs = reopened + 1000;
    WAVEHDR* empty = DeliverBlock(0, 0);
    EXPECT_EQ(fake->Queue.back(), empty);  // back to the device, but no sound
    EXPECT_EQ(notices, Notices{Lost});
    TickAt(reopened + kFirstDue - 1);
    EXPECT_TRUE(control.Wave.InputDeviceOpen);
    TickAt(reopened + kFirstDue);
    EXPECT_FALSE(control.Wave.InputDeviceOpen);
    EXPECT_EQ(notices, Notices{Lost});
    TickAt(reopened + kFirstDue + ReopenPeriodMs);
    ASSERT_TRUE(control.Wave.InputDeviceOpen);
    DeliverBlock(3);
    EXPECT_EQ(notices, (Notices{Lost, Back}));

    const ULONGLONG lastBuffer = fake->NowMs;
    TickAt(lastBuffer + kLimit);
    EXPECT_EQ(notices, (Notices{Lost, Back, Lost}));
    TickAt(lastBuffer + kLimit + ReopenPeriodMs);
    DeliverBlock(4);
    EXPECT_EQ(notices, (Notices{Lost, Back, Lost, Back}));
    EXPECT_EQ(fake->Opens, 4);
    EXPECT_TRUE(fake->MessageBoxes.empty());
}

// Formerly the end of the program, and of every word not saved: a device
// that will not take a buffer back is lost, as a silent one is.
TEST_F(CaptureControlTest, ABufferTheDeviceWillNotTakeBackLosesTheDeviceNotTheProgram) {
    for (const Call call : {Call::waveInUnprepareHeader, Call::waveInPrepareHeader,
                            Call::waveInAddBuffer}) {
        SCOPED_TRACE(static_cast<int>(call));
        Renew();
        StartCapture(control, *decoder);
        // Calls so far: 10 prepares and 10 adds; the requeue makes the 11th.
        fake->FailCall(call, call == Call::waveInUnprepareHeader ? 1 : 11, MMSYSERR_INVALHANDLE);
        fake->NowMs = 5120;

        DeliverBlock(5);

        EXPECT_EQ(decoder->State.BlockCount, 1);
        EXPECT_EQ(decoder->Buffers.AnalysisBuffer[0], 5);
        EXPECT_EQ(notices, Notices{Lost});
        EXPECT_TRUE(fake->MessageBoxes.empty());
        EXPECT_EQ(fake->Count("SendMessageW WM_CLOSE"), 0);
        EXPECT_FALSE(control.Wave.InputDeviceOpen);
        EXPECT_TRUE(fake->Posted.empty());
        TickAt(5120 + 2000);
        EXPECT_TRUE(control.Wave.InputDeviceOpen);
        DeliverBlock(6);
        EXPECT_EQ(notices, (Notices{Lost, Back}));
        EXPECT_EQ(decoder->State.BlockCount, 2);
    }
}

// Start/Stop while the device is gone: the retries stop, and a start takes
// them up again, with no box whether or not the device is there yet.
TEST_F(CaptureControlTest, StartStopWhileTheDeviceIsGoneStopsAndRestartsTheRetriesWithoutABox) {
    StartCapture(control, *decoder);
    TickAt(DeviceStartAllowanceMs + 15360);
    ASSERT_EQ(notices, Notices{Lost});

    OnStartStopCommand(control, *decoder);
    EXPECT_FALSE(decoder->State.Capturing);
    EXPECT_EQ(fake->Events.back(), "KillTimer 101");  // nothing left open to reset
    TickAt(60000);
    EXPECT_EQ(OpenAttempts(), 1);

    fake->FailCall(Call::waveInOpen, 2, MMSYSERR_BADDEVICEID);
    OnStartStopCommand(control, *decoder);
    EXPECT_TRUE(decoder->State.Capturing);
    EXPECT_EQ(OpenAttempts(), 2);
    EXPECT_EQ(fake->Events.back(), "SetTimer 101 20");
    EXPECT_TRUE(fake->MessageBoxes.empty());
    TickAt(61999);
    EXPECT_EQ(OpenAttempts(), 2);
    TickAt(62000);
    EXPECT_EQ(OpenAttempts(), 3);
    DeliverBlock(7);
    EXPECT_EQ(notices, (Notices{Lost, Back}));

    // Back again, a start that fails is the design's failure once more.
    OnStartStopCommand(control, *decoder);
    fake->FailCall(Call::waveInOpen, 4, MMSYSERR_BADDEVICEID);
    OnStartStopCommand(control, *decoder);
    ASSERT_EQ(fake->MessageBoxes.size(), 1u);
    EXPECT_EQ(fake->MessageBoxes[0].Text, UnableToInitialiseAudio);
}

// The shell's outlet as far as capture needs it: the timer, the deferred
// start, and a hook where a modal box inside the pass would run its loop.
class ShellOutlet : public DecoderOutlet {
  public:
    ShellOutlet(CaptureControl& control, Decoder& decoder) : control_(control), decoder_(decoder) {}

    void DrawTrace(std::span<const std::int16_t>, std::int16_t, std::int16_t) override {
        if (DuringPass) DuringPass();
    }
    void RearmTimer() override { ArmProcessingTimer(control_); }
    void StartDeferredCapture() override {
        ++DeferredStarts;
        StartCapture(control_, decoder_);
    }

    std::function<void()> DuringPass;
    int DeferredStarts = 0;

  private:
    CaptureControl& control_;
    Decoder& decoder_;
};

TEST_F(CaptureControlTest, TheProcessingTimerRunsTheCycleAndIsSetAgainAfterABlock) {
    ShellOutlet outlet(control, *decoder);
    OnStartStopCommand(control, *decoder);
    DeliverBlock(0);

    OnTimer(ProcessingTimerId + 1, *decoder, outlet);
    EXPECT_EQ(decoder->State.BlocksProcessed, 0);

    const std::size_t before = fake->Events.size();
    OnTimer(ProcessingTimerId, *decoder, outlet);
    EXPECT_EQ(decoder->State.BlocksProcessed, 1);
    EXPECT_EQ(EventsSince(before), std::vector<std::string>{"SetTimer 101 20"});
}

struct PressesDuringPassCase {
    int presses;  // Start/Stop commands while the block is being processed
    bool capturingAfter;
};

// The first press stops at once; each later one asks for a start or takes
// back the start asked for.
const PressesDuringPassCase kPressesDuringPass[] = {
    {1, false},
    {2, true},
    {3, false},
    {4, true},
};

TEST_F(CaptureControlTest, AStartDuringAPassWaitsForItsEndAndASecondPressCancelsIt) {
    for (const PressesDuringPassCase& c : kPressesDuringPass) {
        SCOPED_TRACE(c.presses);
        Renew();
        ShellOutlet outlet(control, *decoder);
        OnStartStopCommand(control, *decoder);
        DeliverBlock(0);
        const WorkingBuffers walked = decoder->Buffers;
        outlet.DuringPass = [&] {
            for (int i = 0; i < c.presses; ++i) OnStartStopCommand(control, *decoder);
            // The pass goes on over the buffers it started with.
            EXPECT_EQ(decoder->Buffers.AnalysisBuffer, walked.AnalysisBuffer);
            EXPECT_EQ(decoder->Buffers.EnvelopeArray, walked.EnvelopeArray);
            EXPECT_TRUE(fake->IsLive(walked.AnalysisBuffer));
            EXPECT_TRUE(fake->IsLive(walked.EnvelopeArray));
            EXPECT_FALSE(decoder->State.Capturing);
        };

        OnTimer(ProcessingTimerId, *decoder, outlet);

        EXPECT_EQ(decoder->State.Capturing, c.capturingAfter);
        EXPECT_EQ(outlet.DeferredStarts, c.capturingAfter ? 1 : 0);
        EXPECT_FALSE(decoder->Guard.StartDeferred);
        EXPECT_EQ(fake->Opens, c.capturingAfter ? 2 : 1);
        EXPECT_EQ(fake->IsLive(walked.AnalysisBuffer), !c.capturingAfter);
        EXPECT_EQ(fake->Events.back(), c.capturingAfter ? "SetTimer 101 20" : "waveInClose");
    }
}

}  // namespace
}  // namespace keylark
