// A wave-input device, local heap, message box, close request, timer,
// window queue and clock that live in the test: every call is recorded, any call can be
// made to fail, and the device queues, fills and gives back buffers the way
// the platform does, posting a buffer-done message for each.
#pragma once

#include <windows.h>

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "capture/capture_api.h"

namespace keylark::testing {

enum class Call {
    waveInOpen,
    waveInPrepareHeader,
    waveInUnprepareHeader,
    waveInAddBuffer,
    LocalAlloc
};

struct MessageBoxShown {
    HWND Owner;
    std::wstring Text;
    std::wstring Caption;
    UINT Type;
};

struct HeapBlock {
    SIZE_T Bytes;
    UINT Flags;
    int Frees = 0;
};

// The newest fake is the current one: the table's plain functions find it there.
class FakeWaveInput {
  public:
    FakeWaveInput();
    ~FakeWaveInput();
    FakeWaveInput(const FakeWaveInput&) = delete;
    FakeWaveInput& operator=(const FakeWaveInput&) = delete;

    const CaptureApi& Api() const;

    // The nth call (from 1) of that function fails with result; for
    // LocalAlloc the result is ignored and the call gives no memory.
    void FailCall(Call call, int nth, MMRESULT result = MMSYSERR_NOMEM);
    // The calls from the nth on, count of them, fail the same way.
    void FailCalls(Call call, int nth, int count, MMRESULT result);
    bool OpenGivesNoHandle = false;

    // The device fills the oldest queued buffer with bytes of a ramp starting
    // at firstSample and hands it back.
    WAVEHDR* FinishNext(DWORD bytes, std::int16_t firstSample);
    // The window's loop takes the oldest buffer-done message; its header.
    WAVEHDR* TakeMessage();
    // What the last waveInReset handed back, oldest first.
    std::vector<WAVEHDR*> ReturnedByReset;
    // The headers of the buffer-done messages posted to the window and not
    // yet taken, oldest first.
    std::deque<WAVEHDR*> Posted;

    std::vector<std::string> Events;  // every call in order, with its main argument
    std::deque<WAVEHDR*> Queue;       // added and not yet given back
    std::map<const void*, HeapBlock> Heap;
    std::map<const WAVEHDR*, int> Unprepares;
    std::vector<MessageBoxShown> MessageBoxes;
    WAVEFORMATEX OpenedFormat{};
    DWORD_PTR OpenedCallback = 0;
    DWORD OpenedFlags = 0;
    HWAVEIN Device = nullptr;  // the handle of the last open
    int Opens = 0;
    ULONGLONG NowMs = 0;  // the clock: moved on by the test alone

    int Count(const std::string& event) const;
    // Blocks taken and not yet freed.
    int LiveBlocks() const;
    bool IsLive(const void* block) const;

  private:
    friend struct FakeCalls;
    bool Fails(Call call, MMRESULT& result);
    std::map<Call, int> calls_;
    std::map<std::pair<Call, int>, MMRESULT> faults_;  // by call and its number
    FakeWaveInput* previous_;
    std::vector<void*> memory_;  // kept until the fake ends, so a stale read stays visible
};

}  // namespace keylark::testing
