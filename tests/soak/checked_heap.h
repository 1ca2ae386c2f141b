// A local heap that catches misuse at once, for the soak's capture table:
// every block sits at the end of pages of its own, before a page that is
// never accessible, and a freed block's pages are decommitted but stay
// reserved, so touching it later faults instead of reading whatever the heap
// handed out since. Such a fault is told in words before the process ends.
// The last Quarantine freed blocks stay reserved (a dozen capture starts'
// worth); older ones give their address space back, so that the heap's and
// the platform's bookkeeping stay the same size through any number of starts.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

namespace keylark::soak {

class CheckedHeap {
  public:
    static constexpr std::size_t Quarantine = 256;

    CheckedHeap();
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
    int Allocations() const { return allocations_; }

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
    std::vector<Block> freed_;  // a ring of the last Quarantine, oldest at nextFreed_
    std::size_t nextFreed_ = 0;
    int mostLive_ = 0;
    int allocations_ = 0;
    void* faultReporter_;
};

}  // namespace keylark::soak
