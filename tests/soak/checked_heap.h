// A local heap that catches misuse at once, for the soak's capture table:
// every block sits at the end of pages of its own, before a page that is
// never accessible, and a freed block's pages are decommitted but stay
// reserved, so touching it later faults instead of reading whatever the heap
// handed out since. Such a fault is told in words before the process ends.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>

namespace keylark::soak {

class CheckedHeap {
  public:
    CheckedHeap();
    ~CheckedHeap();
    CheckedHeap(const CheckedHeap&) = delete;
    CheckedHeap& operator=(const CheckedHeap&) = delete;

    // LocalAlloc's contract: zero-filled with LMEM_ZEROINIT, else garbage.
    void* Allocate(UINT flags, SIZE_T bytes);
    // False for a block that is not live here (never given, or freed before).
    bool Free(void* block);
    bool IsLive(const void* block) const;

    int LiveBlocks() const { return live_; }
    int MostLiveBlocks() const { return mostLive_; }
    int Allocations() const { return static_cast<int>(blocks_.size()); }

    // What a faulting address belongs to, for the fault report.
    const char* Describe(std::uintptr_t address, SIZE_T& blockBytes) const;

  private:
    struct Block {
        std::uintptr_t Reservation;
        SIZE_T ReservedBytes;
        SIZE_T Bytes;
        bool Live;
    };
    const Block* Containing(std::uintptr_t address) const;

    SIZE_T pageBytes_;
    std::map<std::uintptr_t, Block> blocks_;                  // by reservation, lowest first
    std::map<std::uintptr_t, std::uintptr_t> reservationOf_;  // block address to reservation
    int live_ = 0;
    int mostLive_ = 0;
    void* faultReporter_;
};

}  // namespace keylark::soak
