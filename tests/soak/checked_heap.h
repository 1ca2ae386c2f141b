// A local heap that catches misuse at once, for the soak's capture table:
// every block sits at the end of pages of its own, before a page that is
// never accessible, and a freed block's pages are decommitted but stay
// reserved, so touching it later faults instead of reading whatever the heap
// handed out since. Such a fault is told in words before the process ends.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

namespace keylark::soak {

class CheckedHeap {
  public:
    // Room for the records of this many blocks is taken at once, so that the
    // heap's own bookkeeping does not grow the process while it runs.
    explicit CheckedHeap(std::size_t expectedBlocks);
    ~CheckedHeap();
    CheckedHeap(const CheckedHeap&) = delete;
    CheckedHeap& operator=(const CheckedHeap&) = delete;

    // LocalAlloc's contract: zero-filled with LMEM_ZEROINIT, else garbage.
    void* Allocate(UINT flags, SIZE_T bytes);
    // False for a block that is not live here (never given, or freed before).
    bool Free(void* block);
    bool IsLive(const void* block) const;

    int LiveBlocks() const { return static_cast<int>(live_.size()); }
    int MostLiveBlocks() const { return mostLive_; }
    int Allocations() const { return static_cast<int>(live_.size() + freed_.size()); }

    // What a faulting address belongs to, for the fault report.
    const char* Describe(std::uintptr_t address, SIZE_T& blockBytes) const;

  private:
    struct Block {
        std::uintptr_t Address;
        std::uintptr_t Reservation;
        SIZE_T ReservedBytes;
        SIZE_T Bytes;
        bool Contains(std::uintptr_t address) const {
            return address >= Reservation && address < Reservation + ReservedBytes;
        }
    };

    SIZE_T pageBytes_;
    // Capture holds a ring's worth of blocks at a time: plain lists serve.
    std::vector<Block> live_;
    std::vector<Block> freed_;
    int mostLive_ = 0;
    void* faultReporter_;
};

}  // namespace keylark::soak
