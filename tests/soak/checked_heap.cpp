/*
 * Serves each block from its own virtual memory reservation and records it in one of two lists.
 * Allocate adds a record to the live list. Free decommits the pages and moves the record to a ring
 * of freed blocks, whose oldest reservation is released once the ring is full. When a stray access
 * faults, the vectored handler looks the address up in both lists through Describe, prints what
 * was touched and terminates the process.
 */
#include "checked_heap.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace keylark::soak {

namespace {

const CheckedHeap* reporting = nullptr;  // the fault reporter's heap

// An access violation in the heap's pages ends the process with a report;
// anything else is left to the program's own handling.
LONG CALLBACK ReportFault(EXCEPTION_POINTERS* fault) {
    const EXCEPTION_RECORD& record = *fault->ExceptionRecord;
    if (record.ExceptionCode != EXCEPTION_ACCESS_VIOLATION || reporting == nullptr) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    // For an access violation, element 1 holds the address touched and element 0 the kind of
    // access, with 1 meaning a write.
    const auto address = static_cast<std::uintptr_t>(record.ExceptionInformation[1]);
    SIZE_T bytes = 0;
    const char* what = reporting->Describe(address, bytes);
    if (what == nullptr) return EXCEPTION_CONTINUE_SEARCH;
    const auto image = reinterpret_cast<std::uintptr_t>(GetModuleHandleW(nullptr));
    std::fprintf(stderr,
                 "soak: FAILED: %s %s (a block of %zu bytes) by the code at image offset 0x%llx\n",
                 record.ExceptionInformation[0] == 1 ? "write to" : "read of", what,
                 static_cast<size_t>(bytes),
                 static_cast<unsigned long long>(
                     reinterpret_cast<std::uintptr_t>(record.ExceptionAddress) - image));
    // TerminateProcess skips the C runtime's cleanup, so buffered output has to be flushed first.
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_CONTINUE_SEARCH;
}

SIZE_T RoundUp(SIZE_T bytes, SIZE_T unit) {
    return (bytes + unit - 1) / unit * unit;
}

}  // namespace

CheckedHeap::CheckedHeap() {
    live_.reserve(64);
    freed_.reserve(Quarantine);
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    pageBytes_ = system.dwPageSize;
    // Set before the handler is registered, so that the handler finds a heap from its first call.
    reporting = this;
    faultReporter_ = AddVectoredExceptionHandler(1, ReportFault);
}

CheckedHeap::~CheckedHeap() {
    RemoveVectoredExceptionHandler(faultReporter_);
    reporting = nullptr;
    for (const std::vector<Block>* blocks : {&live_, &freed_}) {
        for (const Block& b : *blocks) {
            VirtualFree(reinterpret_cast<void*>(b.Reservation), 0, MEM_RELEASE);
        }
    }
}

void* CheckedHeap::Allocate(UINT flags, SIZE_T bytes) {
    // Whole 16-byte units, as the platform's heap aligns them.
    const SIZE_T used = RoundUp(bytes == 0 ? 1 : bytes, 16);
    const SIZE_T committed = RoundUp(used, pageBytes_);
    auto* reservation = static_cast<std::byte*>(
        VirtualAlloc(nullptr, committed + pageBytes_, MEM_RESERVE, PAGE_NOACCESS));
    if (reservation == nullptr) return nullptr;
    if (VirtualAlloc(reservation, committed, MEM_COMMIT, PAGE_READWRITE) == nullptr) {
        VirtualFree(reservation, 0, MEM_RELEASE);
        return nullptr;
    }
    // Places the block's end exactly on the uncommitted page. With 4096-byte pages, a request for
    // 100 bytes uses 112 and starts at offset 3984.
    std::byte* block = reservation + committed - used;
    // Freshly committed pages already read as zero, so only a request without LMEM_ZEROINIT needs
    // filling.
    if ((flags & LMEM_ZEROINIT) == 0) std::memset(block, 0xCD, used);
    live_.push_back(Block{reinterpret_cast<std::uintptr_t>(block),
                          reinterpret_cast<std::uintptr_t>(reservation), committed + pageBytes_,
                          bytes});
    mostLive_ = std::max(mostLive_, static_cast<int>(live_.size()));
    ++allocations_;
    return block;
}

bool CheckedHeap::Free(void* block) {
    const auto address = reinterpret_cast<std::uintptr_t>(block);
    const auto found = std::find_if(live_.begin(), live_.end(),
                                    [&](const Block& b) { return b.Address == address; });
    if (found == live_.end()) return false;
    VirtualFree(reinterpret_cast<void*>(found->Reservation), found->ReservedBytes - pageBytes_,
                MEM_DECOMMIT);
    if (freed_.size() < Quarantine) {
        freed_.push_back(*found);
    } else {
        // Once 256 freed blocks are held, the 257th releases slot 0 and takes its place, leaving
        // slot 1 as the oldest.
        VirtualFree(reinterpret_cast<void*>(freed_[nextFreed_].Reservation), 0, MEM_RELEASE);
        freed_[nextFreed_] = *found;
        nextFreed_ = (nextFreed_ + 1) % Quarantine;
    }
    // Erased last, because found points into this list and is read above.
    live_.erase(found);
    return true;
}

bool CheckedHeap::IsLive(const void* block) const {
    const auto address = reinterpret_cast<std::uintptr_t>(block);
    return std::any_of(live_.begin(), live_.end(),
                       [&](const Block& b) { return b.Address == address; });
}

// Returns null and leaves blockBytes untouched when the address lies in no recorded reservation. A
// live block's committed pages are readable and writable, so a fault inside its reservation means
// the page after them.
const char* CheckedHeap::Describe(std::uintptr_t address, SIZE_T& blockBytes) const {
    for (const Block& b : freed_) {
        if (!b.Contains(address)) continue;
        blockBytes = b.Bytes;
        return "a freed block";
    }
    for (const Block& b : live_) {
        if (!b.Contains(address)) continue;
        blockBytes = b.Bytes;
        return "the page past the end of a live block";
    }
    return nullptr;
}

}  // namespace keylark::soak
