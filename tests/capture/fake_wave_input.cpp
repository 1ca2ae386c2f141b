/*
 * Backs a CaptureApi table with an in-memory device, heap and message queue, so that capture code
 * runs without sound hardware. The table holds plain functions with no context argument, so they
 * find their state through one file-wide pointer that the fake's constructor and destructor
 * maintain. A buffer enters Queue through waveInAddBuffer, moves to Posted when FinishNext or
 * waveInReset hands it back, and leaves through TakeMessage or a removing PeekMessageW. Calls that
 * can be made to fail consult Fails, which numbers them and looks up the planned fault, before
 * they change any buffer or heap state.
 */
#include "fake_wave_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace keylark::testing {

namespace {

// Null while no fake exists, so the table's functions may be called only during a fake's lifetime.
FakeWaveInput* current = nullptr;

FakeWaveInput& Current() {
    return *current;
}

bool IsQueued(const FakeWaveInput& fake, const WAVEHDR* header) {
    return std::find(fake.Queue.begin(), fake.Queue.end(), header) != fake.Queue.end();
}

}  // namespace

// A friend of FakeWaveInput, which lets these functions reach Fails and memory_. They are static
// so that their addresses fit the table's plain function pointers.
struct FakeCalls {
    static MMRESULT WINAPI waveInOpen(LPHWAVEIN device, UINT id, LPCWAVEFORMATEX format,
                                      DWORD_PTR callback, DWORD_PTR, DWORD flags) {
        FakeWaveInput& f = Current();
        // Recorded before the fault is looked up, so a refused call shows in Events as well.
        f.Events.push_back("waveInOpen");
        EXPECT_EQ(id, WAVE_MAPPER);
        f.OpenedFormat = *format;
        f.OpenedCallback = callback;
        f.OpenedFlags = flags;
        MMRESULT result;
        if (f.Fails(Call::waveInOpen, result)) return result;
        ++f.Opens;
        // The handle is only a number, 0x1001 for the first open and 0x1002 for the second, and
        // nothing here dereferences it. With OpenGivesNoHandle the call still counts as an open
        // and still answers success.
        f.Device = f.OpenGivesNoHandle ? nullptr : reinterpret_cast<HWAVEIN>(0x1000 + f.Opens);
        *device = f.Device;
        return MMSYSERR_NOERROR;
    }

    static MMRESULT WINAPI waveInClose(HWAVEIN) {
        FakeWaveInput& f = Current();
        f.Events.push_back("waveInClose");
        // Closing is refused while the device holds buffers, so a reset, which empties Queue, has
        // to come first.
        return f.Queue.empty() ? MMSYSERR_NOERROR : WAVERR_STILLPLAYING;
    }

    static MMRESULT WINAPI waveInPrepareHeader(HWAVEIN, LPWAVEHDR header, UINT bytes) {
        FakeWaveInput& f = Current();
        f.Events.push_back("waveInPrepareHeader");
        EXPECT_EQ(bytes, sizeof(WAVEHDR));
        MMRESULT result;
        if (f.Fails(Call::waveInPrepareHeader, result)) return result;
        header->dwFlags |= WHDR_PREPARED;
        return MMSYSERR_NOERROR;
    }

    static MMRESULT WINAPI waveInUnprepareHeader(HWAVEIN, LPWAVEHDR header, UINT bytes) {
        FakeWaveInput& f = Current();
        f.Events.push_back("waveInUnprepareHeader");
        EXPECT_EQ(bytes, sizeof(WAVEHDR));
        EXPECT_TRUE(f.IsLive(header)) << "unprepared a freed header";
        MMRESULT result;
        if (f.Fails(Call::waveInUnprepareHeader, result)) return result;
        // The device still owns a queued buffer; the header keeps its prepared flag and the call
        // is not counted.
        if (IsQueued(f, header)) return WAVERR_STILLPLAYING;
        ++f.Unprepares[header];
        header->dwFlags &= ~WHDR_PREPARED;
        return MMSYSERR_NOERROR;
    }

    static MMRESULT WINAPI waveInAddBuffer(HWAVEIN, LPWAVEHDR header, UINT bytes) {
        FakeWaveInput& f = Current();
        f.Events.push_back("waveInAddBuffer");
        EXPECT_EQ(bytes, sizeof(WAVEHDR));
        MMRESULT result;
        if (f.Fails(Call::waveInAddBuffer, result)) return result;
        if ((header->dwFlags & WHDR_PREPARED) == 0) return WAVERR_UNPREPARED;
        // The other flags survive: a header that is prepared and done (0x03) becomes prepared and
        // in the queue (0x12).
        header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
        f.Queue.push_back(header);
        return MMSYSERR_NOERROR;
    }

    static MMRESULT WINAPI waveInStart(HWAVEIN) {
        Current().Events.push_back("waveInStart");
        return MMSYSERR_NOERROR;
    }

    static MMRESULT WINAPI waveInStop(HWAVEIN) {
        Current().Events.push_back("waveInStop");
        return MMSYSERR_NOERROR;
    }

    // Every queued buffer comes back marked done, with what it holds so far,
    // its message posted before the reset returns.
    static MMRESULT WINAPI waveInReset(HWAVEIN) {
        FakeWaveInput& f = Current();
        f.Events.push_back("waveInReset");
        // dwBytesRecorded is left alone, so each header keeps the count it had when it was queued.
        for (WAVEHDR* header : f.Queue) {
            header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
            f.ReturnedByReset.push_back(header);
            f.Posted.push_back(header);
        }
        f.Queue.clear();
        return MMSYSERR_NOERROR;
    }

    static HLOCAL WINAPI LocalAlloc(UINT flags, SIZE_T bytes) {
        FakeWaveInput& f = Current();
        f.Events.push_back("LocalAlloc " + std::to_string(bytes));
        MMRESULT ignored;
        if (f.Fails(Call::LocalAlloc, ignored)) return nullptr;
        auto* block = static_cast<std::byte*>(std::malloc(bytes));
        // Without LMEM_ZEROINIT the heap gives whatever was there.
        std::memset(block, (flags & LMEM_ZEROINIT) != 0 ? 0 : 0xCD, bytes);
        // Keeping the block until the fake ends also means that malloc cannot give its address out
        // again, so a Heap entry describes one allocation for good.
        f.memory_.push_back(block);
        f.Heap[block] = HeapBlock{bytes, flags};
        return block;
    }

    static HLOCAL WINAPI LocalFree(HLOCAL block) {
        FakeWaveInput& f = Current();
        const auto found = f.Heap.find(block);
        // A null pointer ends up here too, since Heap has no entry for it. Returning the handle is
        // how LocalFree reports failure.
        if (found == f.Heap.end()) {
            ADD_FAILURE() << "LocalFree of a block the heap never gave";
            return block;
        }
        f.Events.push_back("LocalFree " + std::to_string(found->second.Bytes));
        EXPECT_EQ(found->second.Frees, 0) << "block freed twice";
        ++found->second.Frees;
        // Freed memory is overwritten but not given back, so code that still reads it sees 0xDD
        // bytes instead of its old data.
        std::memset(block, 0xDD, found->second.Bytes);
        return nullptr;
    }

    static int WINAPI MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
        FakeWaveInput& f = Current();
        f.Events.push_back("MessageBoxW");
        f.MessageBoxes.push_back({owner, text, caption, type});
        return IDOK;
    }

    static LRESULT WINAPI SendMessageW(HWND, UINT message, WPARAM, LPARAM) {
        Current().Events.push_back(message == WM_CLOSE ? "SendMessageW WM_CLOSE"
                                                       : "SendMessageW " + std::to_string(message));
        // Nothing is delivered to a window: a test sees the request only in Events.
        return 0;
    }

    static UINT_PTR WINAPI SetTimer(HWND, UINT_PTR id, UINT periodMs, TIMERPROC procedure) {
        EXPECT_EQ(procedure, nullptr);
        Current().Events.push_back("SetTimer " + std::to_string(id) + " " +
                                   std::to_string(periodMs));
        return id;
    }

    static BOOL WINAPI KillTimer(HWND, UINT_PTR id) {
        Current().Events.push_back("KillTimer " + std::to_string(id));
        return TRUE;
    }

    // The window's queue holds only the device's buffer-done messages.
    static BOOL WINAPI PeekMessageW(LPMSG message, HWND window, UINT first, UINT last, UINT flags) {
        FakeWaveInput& f = Current();
        EXPECT_EQ(reinterpret_cast<DWORD_PTR>(window), f.OpenedCallback);
        // Answers only when the filter range takes in MM_WIM_DATA.
        if (f.Posted.empty() || first > MM_WIM_DATA || last < MM_WIM_DATA) return FALSE;
        WAVEHDR* header = f.Posted.front();
        EXPECT_TRUE(f.IsLive(header)) << "a buffer-done message names a freed header";
        *message = MSG{window,
                       MM_WIM_DATA,
                       reinterpret_cast<WPARAM>(f.Device),
                       reinterpret_cast<LPARAM>(header),
                       0,
                       {}};
        // Without PM_REMOVE the message stays in front, and the next peek names the same header.
        if ((flags & PM_REMOVE) != 0) f.Posted.pop_front();
        return TRUE;
    }

    static ULONGLONG WINAPI GetTickCount64() { return Current().NowMs; }
};

namespace {

// One table serves every fake, as the state is found through current. The designated initializers
// must stay in the order in which CaptureApi declares its members.
const CaptureApi fakeApi{
    .waveInOpen = &FakeCalls::waveInOpen,
    .waveInClose = &FakeCalls::waveInClose,
    .waveInPrepareHeader = &FakeCalls::waveInPrepareHeader,
    .waveInUnprepareHeader = &FakeCalls::waveInUnprepareHeader,
    .waveInAddBuffer = &FakeCalls::waveInAddBuffer,
    .waveInStart = &FakeCalls::waveInStart,
    .waveInStop = &FakeCalls::waveInStop,
    .waveInReset = &FakeCalls::waveInReset,
    .LocalAlloc = &FakeCalls::LocalAlloc,
    .LocalFree = &FakeCalls::LocalFree,
    .MessageBoxW = &FakeCalls::MessageBoxW,
    .SendMessageW = &FakeCalls::SendMessageW,
    .SetTimer = &FakeCalls::SetTimer,
    .KillTimer = &FakeCalls::KillTimer,
    .PeekMessageW = &FakeCalls::PeekMessageW,
    .GetTickCount64 = &FakeCalls::GetTickCount64,
};

}  // namespace

// Saves the former current fake before replacing it, so fakes can be nested.
FakeWaveInput::FakeWaveInput() : previous_(current) {
    current = this;
}

// Puts the former fake back, which is right only when fakes end in the reverse order of their
// creation.
FakeWaveInput::~FakeWaveInput() {
    for (void* block : memory_) std::free(block);
    current = previous_;
}

const CaptureApi& FakeWaveInput::Api() const {
    return fakeApi;
}

// Calls are numbered from the fake's construction, not from this request, so calls already made
// count towards nth. A second plan for the same call and number replaces the first.
void FakeWaveInput::FailCall(Call call, int nth, MMRESULT result) {
    faults_[{call, nth}] = result;
}

// With nth 3 and count 2, calls 3 and 4 fail.
void FakeWaveInput::FailCalls(Call call, int nth, int count, MMRESULT result) {
    for (int i = 0; i < count; ++i) FailCall(call, nth + i, result);
}

// Counts the call even if no fault is planned, so each table function must ask exactly once per
// call. The result is written only when the answer is true.
bool FakeWaveInput::Fails(Call call, MMRESULT& result) {
    const int nth = ++calls_[call];
    const auto fault = faults_.find({call, nth});
    if (fault == faults_.end()) return false;
    result = fault->second;
    return true;
}

// The bytes must fit the buffer, as they are not compared with dwBufferLength. With an empty queue
// the test fails and null comes back.
WAVEHDR* FakeWaveInput::FinishNext(DWORD bytes, std::int16_t firstSample) {
    if (Queue.empty()) {
        ADD_FAILURE() << "the device holds no buffer to finish";
        return nullptr;
    }
    WAVEHDR* header = Queue.front();
    Queue.pop_front();
    auto* samples = reinterpret_cast<std::int16_t*>(header->lpData);
    for (DWORD i = 0; i < bytes / sizeof(std::int16_t); ++i) {
        // The ramp wraps at 16 bits: from 0, sample 32767 is followed by -32768.
        samples[i] = static_cast<std::int16_t>(firstSample + i);
    }
    header->dwBytesRecorded = bytes;
    header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    Posted.push_back(header);
    return header;
}

WAVEHDR* FakeWaveInput::TakeMessage() {
    if (Posted.empty()) {
        ADD_FAILURE() << "no buffer-done message is queued";
        return nullptr;
    }
    WAVEHDR* header = Posted.front();
    Posted.pop_front();
    return header;
}

// Compares the whole text, so an event recorded with an argument must be named with it, as in
// "LocalFree 81920".
int FakeWaveInput::Count(const std::string& event) const {
    return static_cast<int>(std::count(Events.begin(), Events.end(), event));
}

int FakeWaveInput::LiveBlocks() const {
    return static_cast<int>(std::count_if(
        Heap.begin(), Heap.end(), [](const auto& entry) { return entry.second.Frees == 0; }));
}

// Heap is keyed by the start of a block, so a pointer into its middle is not live, and neither is
// null.
bool FakeWaveInput::IsLive(const void* block) const {
    const auto found = Heap.find(block);
    return found != Heap.end() && found->second.Frees == 0;
}

}  // namespace keylark::testing
