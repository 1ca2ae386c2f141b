// The ring against the fake device: the format asked for, the buffers and
// their order, and how the ring shrinks or stops when a call fails.
#include "capture/wave_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "fake_wave_input.h"

namespace keylark {
namespace {

using testing::Call;
using testing::FakeWaveInput;

// In samples: 5.12 seconds at 8000 a second.
constexpr std::uint32_t kBlockLength = 40960;
// Two bytes for each 16-bit sample, so 81920 bytes.
constexpr DWORD kBlockBytes = 2 * kBlockLength;

// A made-up handle that is only passed along and compared; no window stands behind it.
HWND Window() {
    return reinterpret_cast<HWND>(0x4242);
}

// LocalAlloc calls while building the ring: a data block, then its header.
constexpr int DataAllocation(int slot) {
    // Slot 0 takes calls 1 and 2, slot 7 takes calls 15 and 16. This holds only for the first ring
    // built on a fresh fake, because the fake's count never starts over.
    return 2 * slot + 1;
}
constexpr int HeaderAllocation(int slot) {
    return 2 * slot + 2;
}

// Joins a fresh ring to a fresh fake for every test. Nothing is opened until a test calls Open, so
// faults can be planned first.
class WaveCaptureTest : public ::testing::Test {
  protected:
    WaveCaptureTest() { Renew(); }

    // A new device and ring, for each row of a table.
    void Renew() {
        // The old fake must end before the next is made. If the assignment alone replaced it, the
        // new fake would be constructed first, and the old one's destructor would then set the
        // current pointer back to what it was before both.
        fake.reset();
        fake = std::make_unique<FakeWaveInput>();
        // The ring is replaced as well, since its slots may still point into blocks that the old
        // fake has just released.
        capture = WaveCapture{};
        capture.Api = &fake->Api();
    }

    CaptureResult Open() { return OpenCapture(capture, false, true, 8000, kBlockLength, Window()); }

    // The device fills the buffer it holds longest; the ring puts it back.
    void RecordOneBlock() {
        WAVEHDR* back = fake->FinishNext(kBlockBytes, 0);
        // Compared before RequeueBuffer moves the position on: the device's oldest buffer must be
        // the one the ring expects next.
        ASSERT_EQ(back, capture.HeaderSlots[static_cast<std::size_t>(capture.RingPosition)]);
        ASSERT_TRUE(RequeueBuffer(capture).Ok());
    }

    // Notes the position after each requeue, so a full ring's list begins with 1. A failed
    // assertion in RecordOneBlock leaves only that helper, and the loop goes on. Zero blocks give
    // an empty list and leave the device untouched.
    std::vector<std::int32_t> PositionsOverBlocks(int blocks) {
        std::vector<std::int32_t> positions;
        for (int i = 0; i < blocks; ++i) {
            RecordOneBlock();
            positions.push_back(capture.RingPosition);
        }
        return positions;
    }

    std::unique_ptr<FakeWaveInput> fake;
    WaveCapture capture;
};

TEST_F(WaveCaptureTest, OpensTheDefaultDeviceForSixteenBitMonoAndPreparesTenZeroedBuffers) {
    ASSERT_TRUE(Open().Ok());
    EXPECT_TRUE(capture.CaptureOpen);
    EXPECT_TRUE(capture.InputDeviceOpen);
    EXPECT_TRUE(capture.InputEnabled);
    EXPECT_FALSE(capture.OutputEnabled);

    const WAVEFORMATEX& f = fake->OpenedFormat;
    EXPECT_EQ(f.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(f.nChannels, 1);
    EXPECT_EQ(f.nSamplesPerSec, 8000u);
    EXPECT_EQ(f.wBitsPerSample, 16);
    EXPECT_EQ(f.nBlockAlign, 2);
    EXPECT_EQ(f.nAvgBytesPerSec, 16000u);
    EXPECT_EQ(f.cbSize, 0);
    EXPECT_EQ(fake->OpenedCallback, reinterpret_cast<DWORD_PTR>(Window()));
    EXPECT_EQ(fake->OpenedFlags, static_cast<DWORD>(CALLBACK_WINDOW));
    // Stopped at once, before any buffer exists, so nothing is recorded before the start.
    ASSERT_GE(fake->Events.size(), 3u);
    EXPECT_EQ(fake->Events[0], "waveInOpen");
    EXPECT_EQ(fake->Events[1], "waveInStop");

    EXPECT_EQ(GetBlockBytes(capture), kBlockBytes);
    EXPECT_EQ(capture.RingCount, 10);
    EXPECT_EQ(capture.RingPosition, 0);
    // Opening prepares the buffers but hands none to the device; StartRing does that.
    EXPECT_TRUE(fake->Queue.empty());
    for (std::size_t slot = 0; slot < RingSlots; ++slot) {
        SCOPED_TRACE(slot);
        const WAVEHDR* h = capture.HeaderSlots[slot];
        const char* data = capture.DataSlots[slot];
        ASSERT_TRUE(fake->IsLive(h));
        ASSERT_TRUE(fake->IsLive(data));
        EXPECT_EQ(fake->Heap[h].Bytes, sizeof(WAVEHDR));
        EXPECT_EQ(fake->Heap[data].Bytes, kBlockBytes);
        EXPECT_EQ(fake->Heap[h].Flags, static_cast<UINT>(LMEM_ZEROINIT));
        EXPECT_EQ(fake->Heap[data].Flags, static_cast<UINT>(LMEM_ZEROINIT));
        // The fake fills a block with 0xCD unless zeroed memory is asked for, so stale contents
        // would show here.
        EXPECT_TRUE(std::all_of(data, data + kBlockBytes, [](char c) { return c == 0; }));
        EXPECT_EQ(h->lpData, data);
        EXPECT_EQ(h->dwBufferLength, kBlockBytes);
        // An exact match: the header is neither queued nor done yet.
        EXPECT_EQ(h->dwFlags, static_cast<DWORD>(WHDR_PREPARED));
        EXPECT_EQ(h->dwBytesRecorded, 0u);
        EXPECT_EQ(h->dwUser, 0u);
        EXPECT_EQ(h->dwLoops, 0u);
        EXPECT_EQ(h->lpNext, nullptr);
        EXPECT_EQ(h->reserved, 0u);
    }
}

TEST_F(WaveCaptureTest, QueuesEveryBufferThenStartsAndPutsEachBackInTurn) {
    ASSERT_TRUE(Open().Ok());
    ASSERT_TRUE(StartRing(capture).Ok());
    ASSERT_EQ(fake->Queue.size(), 10u);
    for (std::size_t slot = 0; slot < RingSlots; ++slot) {
        EXPECT_EQ(fake->Queue[slot], capture.HeaderSlots[slot]);
    }
    EXPECT_EQ(fake->Events.back(), "waveInStart");
    EXPECT_EQ(fake->Count("waveInStart"), 1);

    const std::vector<std::int32_t> expected{1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2};
    // The tenth block uses slot 9 and brings the position back to 0; the twelfth uses slot 1 and
    // leaves it at 2.
    EXPECT_EQ(PositionsOverBlocks(12), expected);
    // Put back at the end of the queue, ready for its next turn.
    EXPECT_EQ(fake->Queue.back(), capture.HeaderSlots[1]);
    // FinishNext set this to 81920 and the fake does not clear it, so the zero comes from the
    // requeue.
    EXPECT_EQ(fake->Queue.back()->dwBytesRecorded, 0u);
}

// One failing call during the build and the ring it leaves. Both parts of failure are compared in
// every row, so an empty one stands for success.
struct RingBuildCase {
    const char* what;
    Call call;
    int nth;
    std::int32_t ringCount;  // 0: OpenCapture fails, with this answer:
    CaptureResult failure;
};

// Allocation stops at the first failure; whatever the failing slot took is freed.
const RingBuildCase kRingBuildCases[] = {
    {"data block of slot 7", Call::LocalAlloc, DataAllocation(7), 7, {}},
    {"header of slot 7", Call::LocalAlloc, HeaderAllocation(7), 7, {}},
    {"preparing slot 7", Call::waveInPrepareHeader, 8, 7, {}},
    {"data block of slot 0", Call::LocalAlloc, DataAllocation(0), 0,
     {CaptureFault::OutOfMemory, MMSYSERR_NOERROR}},
    {"header of slot 0", Call::LocalAlloc, HeaderAllocation(0), 0,
     {CaptureFault::OutOfMemory, MMSYSERR_NOERROR}},
    {"preparing slot 0", Call::waveInPrepareHeader, 1, 0,
     {CaptureFault::OutOfMemory, MMSYSERR_NOMEM}},
};

TEST_F(WaveCaptureTest, RunsWithTheBuffersBeforeTheFirstThatCannotBeBuilt) {
    for (const RingBuildCase& c : kRingBuildCases) {
        SCOPED_TRACE(c.what);
        Renew();
        // The default result is MMSYSERR_NOMEM, which is why the row for preparing slot 0 expects
        // that code. A failed LocalAlloc has no device code to pass on.
        fake->FailCall(c.call, c.nth);

        const CaptureResult opened = Open();
        EXPECT_EQ(opened.Fault, c.failure.Fault);
        EXPECT_EQ(opened.DeviceCode, c.failure.DeviceCode);
        EXPECT_EQ(capture.CaptureOpen, c.ringCount > 0);
        EXPECT_EQ(capture.RingCount, c.ringCount);
        // Two blocks for each slot kept: when slot 7 fails at its header, its data block must go
        // too, which leaves 14.
        EXPECT_EQ(fake->LiveBlocks(), 2 * c.ringCount);
        // Slots from the failing one on must be null, so that a later release finds no stale
        // pointer in them.
        for (std::size_t slot = static_cast<std::size_t>(c.ringCount); slot < RingSlots; ++slot) {
            EXPECT_EQ(capture.HeaderSlots[slot], nullptr);
            EXPECT_EQ(capture.DataSlots[slot], nullptr);
        }
    }
}

TEST_F(WaveCaptureTest, ASevenBufferRingWrapsFromSixToZero) {
    fake->FailCall(Call::LocalAlloc, DataAllocation(7));
    ASSERT_TRUE(Open().Ok());
    ASSERT_TRUE(StartRing(capture).Ok());
    EXPECT_EQ(fake->Queue.size(), 7u);
    // The wrap follows RingCount, not RingSlots: the seventh block uses slot 6, and slot 0 comes
    // next.
    const std::vector<std::int32_t> expected{1, 2, 3, 4, 5, 6, 0, 1};
    EXPECT_EQ(PositionsOverBlocks(8), expected);
}

struct StartRingCase {
    const char* what;
    // Gets the ring as well as the device, so that a row can spoil a header that is already built.
    std::function<void(FakeWaveInput&, WaveCapture&)> fault;
    CaptureResult result;
    std::int32_t ringCount;
    std::vector<std::int32_t> positions;  // over RingCount + 1 blocks
};

TEST_F(WaveCaptureTest, StartsWithTheBuffersAddedBeforeTheFirstThatIsRefused) {
    const StartRingCase cases[] = {
        {"add refused at slot 3",
         [](FakeWaveInput& f, WaveCapture&) { f.FailCall(Call::waveInAddBuffer, 4); },
         {},
         3,
         {1, 2, 0, 1}},
        {"slot 5 not prepared",
         [](FakeWaveInput&, WaveCapture& w) { w.HeaderSlots[5]->dwFlags &= ~WHDR_PREPARED; },
         {},
         5,
         {1, 2, 3, 4, 0, 1}},
        {"add refused at slot 0",
         [](FakeWaveInput& f, WaveCapture&) {
             // With the first add refused there is nothing to record into, so the start fails and
             // keeps this code.
             f.FailCall(Call::waveInAddBuffer, 1, MMSYSERR_INVALHANDLE);
         },
         {CaptureFault::NoBuffer, MMSYSERR_INVALHANDLE},
         0,
         {}},
    };
    for (const StartRingCase& c : cases) {
        SCOPED_TRACE(c.what);
        Renew();
        ASSERT_TRUE(Open().Ok());
        // Comes after Open, because a row may touch a header that Open builds, and before
        // StartRing, which has to meet the fault.
        c.fault(*fake, capture);

        const CaptureResult started = StartRing(capture);
        EXPECT_EQ(started.Fault, c.result.Fault);
        EXPECT_EQ(started.DeviceCode, c.result.DeviceCode);
        EXPECT_EQ(capture.RingCount, c.ringCount);
        EXPECT_EQ(fake->Queue.size(), static_cast<std::size_t>(c.ringCount));
        // The device must not be started when no buffer was added.
        EXPECT_EQ(fake->Count("waveInStart"), started.Ok() ? 1 : 0);
        // One block more than the ring holds shows the wrap: with three buffers the positions are
        // 1, 2, 0, 1. The row that fails has no positions, so no block is asked of an empty
        // device.
        EXPECT_EQ(PositionsOverBlocks(static_cast<int>(c.positions.size())), c.positions);
    }
}

struct RequeueCase {
    Call call;
    bool positionMoves;
};

// A refused add leaves that buffer out of the queue, so the next one back is
// the next slot; a refused unprepare or prepare keeps the ring where it was.
const RequeueCase kRequeueCases[] = {
    {Call::waveInUnprepareHeader, false},
    {Call::waveInPrepareHeader, false},
    {Call::waveInAddBuffer, true},
};

TEST_F(WaveCaptureTest, AFailedRequeueReturnsTheCodeAndMovesOnOnlyPastARefusedAdd) {
    for (const RequeueCase& c : kRequeueCases) {
        Renew();
        ASSERT_TRUE(Open().Ok());
        ASSERT_TRUE(StartRing(capture).Ok());
        // Calls so far: 10 prepares and 10 adds; the requeue makes the 11th.
        fake->FailCall(c.call, c.call == Call::waveInUnprepareHeader ? 1 : 11, MMSYSERR_INVALPARAM);
        // Hands back slot 0, which leaves nine buffers queued for the requeue to add to.
        fake->FinishNext(kBlockBytes, 0);

        const CaptureResult requeued = RequeueBuffer(capture);
        EXPECT_EQ(requeued.Fault, CaptureFault::DeviceFault);
        EXPECT_EQ(requeued.DeviceCode, static_cast<MMRESULT>(MMSYSERR_INVALPARAM));
        EXPECT_EQ(capture.RingPosition, c.positionMoves ? 1 : 0);
        // Whichever step is refused, the buffer does not return to the queue.
        EXPECT_EQ(fake->Queue.size(), 9u);
    }
}

TEST_F(WaveCaptureTest, ClosingResetsAndClosesOnceAndReleasesNothing) {
    ASSERT_TRUE(Open().Ok());
    ASSERT_TRUE(StartRing(capture).Ok());
    const std::size_t before = fake->Events.size();

    CloseCapture(capture);
    // The second close must make no device call, or the list of events below would be longer than
    // two.
    CloseCapture(capture);

    const std::vector<std::string> expected{"waveInReset", "waveInClose"};
    EXPECT_EQ(std::vector<std::string>(fake->Events.begin() + before, fake->Events.end()),
              expected);
    EXPECT_FALSE(capture.InputDeviceOpen);
    // Closing the device and releasing the ring are separate steps: the ring still counts as open
    // while its buffers exist.
    EXPECT_TRUE(capture.CaptureOpen);
    // Ten slots with a data block and a header each.
    EXPECT_EQ(fake->LiveBlocks(), 20);
    // What the reset gave back is still readable.
    EXPECT_EQ(fake->ReturnedByReset.size(), 10u);
    EXPECT_TRUE(fake->IsLive(fake->ReturnedByReset.front()));
}

TEST_F(WaveCaptureTest, ReopeningClosesTheDeviceThenReplacesTheRing) {
    ASSERT_TRUE(Open().Ok());
    ASSERT_TRUE(StartRing(capture).Ok());
    // Saved before the second Open, which fills the slots with new pointers.
    const auto oldHeaders = capture.HeaderSlots;
    const auto oldData = capture.DataSlots;
    const std::size_t before = fake->Events.size();

    ASSERT_TRUE(Open().Ok());

    const std::vector<std::string> expected{"waveInReset", "waveInClose", "waveInOpen",
                                            "waveInStop"};
    // Only the first four events are compared; releasing the old ring and building the new one add
    // more after them.
    EXPECT_EQ(
        std::vector<std::string>(fake->Events.begin() + before, fake->Events.begin() + before + 4),
        expected);
    for (std::size_t slot = 0; slot < RingSlots; ++slot) {
        // A header that was never unprepared would read as 0 here, since the map makes the missing
        // entry.
        EXPECT_EQ(fake->Unprepares[oldHeaders[slot]], 1);
        // The fake never reuses an address, so an old header cannot be mistaken for a new one.
        EXPECT_FALSE(fake->IsLive(oldHeaders[slot]));
        EXPECT_FALSE(fake->IsLive(oldData[slot]));
        EXPECT_TRUE(fake->IsLive(capture.HeaderSlots[slot]));
    }
    // Forty blocks were taken in all and the first twenty freed.
    EXPECT_EQ(fake->LiveBlocks(), 20);
    EXPECT_EQ(capture.RingCount, 10);
}

struct OpenFailureCase {
    const char* what;
    std::function<void(FakeWaveInput&)> fault;
    CaptureResult expected;
};

// A refused open keeps the device's code; a success without a handle has none.
TEST_F(WaveCaptureTest, AFailedOpenSaysWhyAndKeepsTheDevicesCode) {
    const OpenFailureCase cases[] = {
        {"no device", [](FakeWaveInput& f) { f.FailCall(Call::waveInOpen, 1, MMSYSERR_BADDEVICEID); },
         {CaptureFault::NoDevice, MMSYSERR_BADDEVICEID}},
        {"format refused", [](FakeWaveInput& f) { f.FailCall(Call::waveInOpen, 1, WAVERR_BADFORMAT); },
         {CaptureFault::FormatRefused, WAVERR_BADFORMAT}},
        {"no handle", [](FakeWaveInput& f) { f.OpenGivesNoHandle = true; },
         {CaptureFault::NoHandle, MMSYSERR_NOERROR}},
    };
    for (const OpenFailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        Renew();
        // Planned before Open, as the fault is tied to the first waveInOpen of this fake.
        c.fault(*fake);
        const CaptureResult opened = Open();
        EXPECT_EQ(opened.Fault, c.expected.Fault);
        EXPECT_EQ(opened.DeviceCode, c.expected.DeviceCode);
        EXPECT_FALSE(capture.CaptureOpen);
        // A failed open must leave no buffer behind.
        EXPECT_EQ(fake->LiveBlocks(), 0);
    }
}

struct DeviceCodeCase {
    MMRESULT code;
    CaptureFault fault;
};

TEST(CaptureResultTest, EachDeviceCodeBecomesTheProgramsWordsAndIsKept) {
    const DeviceCodeCase cases[] = {
        {MMSYSERR_NOERROR, CaptureFault::None},
        {MMSYSERR_BADDEVICEID, CaptureFault::NoDevice},  // Wine with no sound server
        {WAVERR_STILLPLAYING, CaptureFault::BufferRefused},
        {MMSYSERR_INVALHANDLE, CaptureFault::DeviceFault},  // a device gone from under its handle
        {0x7777, CaptureFault::DeviceFault},  // a code no table knows
    };
    for (const DeviceCodeCase& c : cases) {
        SCOPED_TRACE(c.code);
        const CaptureResult result = TranslateDeviceCode(c.code);
        EXPECT_EQ(result.Fault, c.fault);
        EXPECT_EQ(result.DeviceCode, c.code);
        // This holds for translated codes only: OutOfMemory and NoHandle can carry
        // MMSYSERR_NOERROR together with a fault, so success cannot be read from DeviceCode alone.
        EXPECT_EQ(result.Ok(), c.code == MMSYSERR_NOERROR);
    }
}

}  // namespace
}  // namespace keylark
