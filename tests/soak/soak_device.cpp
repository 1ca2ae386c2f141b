/*
 * Stands in for the platform behind a table of plain functions, which reach the one living
 * SoakDevice through a file-wide pointer. A buffer is prepared, queued, then given back by
 * DeliverBlock or a reset, and only then can it be unprepared. The queue holds the caller's header
 * pointers without owning them, so header and data must stay allocated until they come back. Calls
 * that break these rules get an error code, and those that name a dead block are also noted in
 * Misuse.
 */
#include "soak_device.h"

#include <algorithm>

namespace keylark::soak {

namespace {

// Set by the constructor and cleared by the destructor, so devices must not overlap in time, and
// the table may be called only while one lives.
SoakDevice* current = nullptr;  // the table's plain functions find the device here

// Only an identity: it is handed out by waveInOpen and sent as wParam with each message, never
// dereferenced here.
const HWAVEIN DeviceHandle = reinterpret_cast<HWAVEIN>(0x5EA1);

}  // namespace

// Stands outside the unnamed namespace because SoakDevice's friend declaration names this very
// struct; that friendship opens the private queue and flags to the static functions.
struct DeviceCalls {
    static SoakDevice& Device() { return *current; }

    // Judges the header by its address alone, before a caller reads any field of it. Callers test
    // the size first, so a wrong size is refused without an entry in Misuse.
    static bool Usable(SoakDevice& d, const WAVEHDR* header, const char* call) {
        if (d.heap_.IsLive(header)) return true;
        d.Misuse.push_back(std::string(call) + " with a header that is not a live block");
        return false;
    }

    static bool IsQueued(const SoakDevice& d, const WAVEHDR* header) {
        return std::find(d.queue_.begin(), d.queue_.end(), header) != d.queue_.end();
    }

    static MMRESULT WINAPI waveInOpen(LPHWAVEIN device, UINT, LPCWAVEFORMATEX, DWORD_PTR callback,
                                      DWORD_PTR, DWORD flags) {
        SoakDevice& d = Device();
        // The callback value is cast to a window handle below, so any other kind of callback has
        // to be turned away first.
        if ((flags & CALLBACK_TYPEMASK) != CALLBACK_WINDOW) return MMSYSERR_INVALFLAG;
        if (d.open_) d.Misuse.push_back("waveInOpen while the device is open");
        d.window_ = reinterpret_cast<HWND>(callback);
        d.open_ = true;
        ++d.Opens;
        *device = DeviceHandle;
        // Posted rather than sent, so the window handles it only after this call has returned and
        // its message loop runs again.
        PostMessageW(d.window_, MM_WIM_OPEN, reinterpret_cast<WPARAM>(DeviceHandle), 0);
        return MMSYSERR_NOERROR;
    }

    static MMRESULT WINAPI waveInClose(HWAVEIN) {
        SoakDevice& d = Device();
        // waveInStop leaves the queue alone, so a caller with buffers still queued must reset
        // before closing. A refused close changes nothing.
        if (!d.queue_.empty()) return WAVERR_STILLPLAYING;
        d.open_ = false;
        d.recording_ = false;
        ++d.Closes;
        PostMessageW(d.window_, MM_WIM_CLOSE, reinterpret_cast<WPARAM>(DeviceHandle), 0);
        return MMSYSERR_NOERROR;
    }

    static MMRESULT WINAPI waveInPrepareHeader(HWAVEIN, LPWAVEHDR header, UINT bytes) {
        SoakDevice& d = Device();
        if (bytes != sizeof(WAVEHDR) || !Usable(d, header, "waveInPrepareHeader")) {
            return MMSYSERR_INVALPARAM;
        }
        header->dwFlags |= WHDR_PREPARED;
        return MMSYSERR_NOERROR;
    }

    static MMRESULT WINAPI waveInUnprepareHeader(HWAVEIN, LPWAVEHDR header, UINT bytes) {
        SoakDevice& d = Device();
        if (bytes != sizeof(WAVEHDR) || !Usable(d, header, "waveInUnprepareHeader")) {
            return MMSYSERR_INVALPARAM;
        }
        if (IsQueued(d, header)) return WAVERR_STILLPLAYING;
        header->dwFlags &= ~WHDR_PREPARED;
        return MMSYSERR_NOERROR;
    }

    static MMRESULT WINAPI waveInAddBuffer(HWAVEIN, LPWAVEHDR header, UINT bytes) {
        SoakDevice& d = Device();
        if (bytes != sizeof(WAVEHDR) || !Usable(d, header, "waveInAddBuffer")) {
            return MMSYSERR_INVALPARAM;
        }
        if ((header->dwFlags & WHDR_PREPARED) == 0) return WAVERR_UNPREPARED;
        if (!d.heap_.IsLive(header->lpData)) {
            d.Misuse.push_back("waveInAddBuffer with a data block that is not live");
            return MMSYSERR_INVALPARAM;
        }
        // A reused header goes from prepared and done (0x2 | 0x1) to prepared and queued (0x2 |
        // 0x10).
        header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
        d.queue_.push_back(header);
        return MMSYSERR_NOERROR;
    }

    static MMRESULT WINAPI waveInStart(HWAVEIN) {
        Device().recording_ = true;
        return MMSYSERR_NOERROR;
    }

    static MMRESULT WINAPI waveInStop(HWAVEIN) {
        Device().recording_ = false;
        return MMSYSERR_NOERROR;
    }

    // Every queued buffer comes back at once, marked done and unfilled, each
    // with its message, as the platform's reset posts them.
    static MMRESULT WINAPI waveInReset(HWAVEIN) {
        SoakDevice& d = Device();
        ++d.Resets;
        d.recording_ = false;
        // The flags and the length are set before the post, because the message carries only the
        // header's address. Posting does not run the window procedure, so the queue can be cleared
        // after the loop.
        for (WAVEHDR* header : d.queue_) {
            header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
            header->dwBytesRecorded = 0;
            PostMessageW(d.window_, MM_WIM_DATA, reinterpret_cast<WPARAM>(DeviceHandle),
                         reinterpret_cast<LPARAM>(header));
        }
        d.queue_.clear();
        return MMSYSERR_NOERROR;
    }

    static HLOCAL WINAPI LocalAlloc(UINT flags, SIZE_T bytes) {
        return Device().heap_.Allocate(flags, bytes);
    }

    static HLOCAL WINAPI LocalFree(HLOCAL block) {
        SoakDevice& d = Device();
        // Follows the platform's convention: null means freed, and the block itself means failure.
        if (d.heap_.Free(block)) return nullptr;
        d.Misuse.push_back("LocalFree of a block that is not live");
        return block;
    }

    // Answers at once without showing anything, so an error cannot hold up the run.
    static int WINAPI MessageBoxW(HWND, LPCWSTR text, LPCWSTR, UINT) {
        Device().ErrorBoxes.emplace_back(text);
        return IDOK;
    }

    static UINT_PTR WINAPI SetTimer(HWND window, UINT_PTR id, UINT periodMs, TIMERPROC procedure) {
        // The leading :: is needed: without it the name would find this member and call itself.
        // TimerArmed runs once the real timer has been requested, and an empty one is skipped
        // since calling it would throw.
        const UINT_PTR result = ::SetTimer(window, id, periodMs, procedure);
        if (Device().TimerArmed) Device().TimerArmed();
        return result;
    }
};

namespace {

// Designated initializers must keep the order in which CaptureApi declares its members. Entries
// with a leading :: go straight to the platform.
const CaptureApi soakApi{
    .waveInOpen = &DeviceCalls::waveInOpen,
    .waveInClose = &DeviceCalls::waveInClose,
    .waveInPrepareHeader = &DeviceCalls::waveInPrepareHeader,
    .waveInUnprepareHeader = &DeviceCalls::waveInUnprepareHeader,
    .waveInAddBuffer = &DeviceCalls::waveInAddBuffer,
    .waveInStart = &DeviceCalls::waveInStart,
    .waveInStop = &DeviceCalls::waveInStop,
    .waveInReset = &DeviceCalls::waveInReset,
    .LocalAlloc = &DeviceCalls::LocalAlloc,
    .LocalFree = &DeviceCalls::LocalFree,
    .MessageBoxW = &DeviceCalls::MessageBoxW,
    .SendMessageW = &::SendMessageW,
    .SetTimer = &DeviceCalls::SetTimer,
    .KillTimer = &::KillTimer,
    .PeekMessageW = &::PeekMessageW,
    .GetTickCount64 = &::GetTickCount64,
};

}  // namespace

SoakDevice::SoakDevice(CheckedHeap& heap, SoakSignal& signal) : heap_(heap), signal_(signal) {
    current = this;
}

SoakDevice::~SoakDevice() {
    current = nullptr;
}

const CaptureApi& SoakDevice::Api() const {
    return soakApi;
}

bool SoakDevice::DeliverBlock() {
    if (!recording_ || queue_.empty()) return false;
    WAVEHDR* header = queue_.front();
    queue_.pop_front();
    // The header counts bytes and the signal counts samples: 4096 bytes make a span of 2048
    // samples.
    signal_.NextBlock({reinterpret_cast<std::int16_t*>(header->lpData),
                       header->dwBufferLength / sizeof(std::int16_t)});
    header->dwBytesRecorded = header->dwBufferLength;
    header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    // Comes after the filling and marking, so the window finds a finished buffer when it handles
    // the message.
    PostMessageW(window_, MM_WIM_DATA, reinterpret_cast<WPARAM>(DeviceHandle),
                 reinterpret_cast<LPARAM>(header));
    ++BlocksDelivered;
    return true;
}

}  // namespace keylark::soak
