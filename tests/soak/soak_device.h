// The soak's wave-input device behind the capture table: it opens, queues,
// resets and closes as the platform's does, each buffer it gives back
// reaching the window as MM_WIM_DATA (a reset hands back every queued buffer
// at once, unfilled), but it fills a buffer with the next generated block
// only when the run tells it to, so the run sets the pace. The local heap is
// the checked one; the timer, the close request and the window's queue are
// the platform's; capture's error box is counted.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "capture/capture_api.h"
#include "checked_heap.h"
#include "soak_signal.h"

namespace keylark::soak {

class SoakDevice {
  public:
    SoakDevice(CheckedHeap& heap, SoakSignal& signal);
    ~SoakDevice();
    SoakDevice(const SoakDevice&) = delete;
    SoakDevice& operator=(const SoakDevice&) = delete;

    const CaptureApi& Api() const;

    // Fills the oldest queued buffer with the next block and gives it back;
    // false when the device is not recording or holds no buffer.
    bool DeliverBlock();

    // Called each time capture arms the processing timer: at every start and
    // after every processed block.
    std::function<void()> TimerArmed;

    int BlocksDelivered = 0;
    int Opens = 0;
    int Closes = 0;
    int Resets = 0;
    std::vector<std::wstring> ErrorBoxes;
    std::vector<std::string> Misuse;  // calls the platform would refuse or crash on

  private:
    friend struct DeviceCalls;
    CheckedHeap& heap_;
    SoakSignal& signal_;
    HWND window_ = nullptr;
    bool open_ = false;
    bool recording_ = false;
    std::deque<WAVEHDR*> queue_;
};

}  // namespace keylark::soak
