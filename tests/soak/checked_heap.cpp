#include "checked_heap.h"

#include <cstdio>
#include <cstring>
#include <iterator>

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
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_CONTINUE_SEARCH;
}

SIZE_T RoundUp(SIZE_T bytes, SIZE_T unit) {
    return (bytes + unit - 1) / unit * unit;
}

}  // namespace

CheckedHeap::CheckedHeap() {
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    pageBytes_ = system.dwPageSize;
    reporting = this;
    faultReporter_ = AddVectoredExceptionHandler(1, ReportFault);
}

CheckedHeap::~CheckedHeap() {
    RemoveVectoredExceptionHandler(faultReporter_);
    reporting = nullptr;
    for (const auto& [reservation, block] : blocks_) {
        VirtualFree(reinterpret_cast<void*>(reservation), 0, MEM_RELEASE);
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
    std::byte* block = reservation + committed - used;
    if ((flags & LMEM_ZEROINIT) == 0) std::memset(block, 0xCD, used);
    const auto base = reinterpret_cast<std::uintptr_t>(reservation);
    blocks_[base] = Block{base, committed + pageBytes_, bytes, true};
    reservationOf_[reinterpret_cast<std::uintptr_t>(block)] = base;
    if (++live_ > mostLive_) mostLive_ = live_;
    return block;
}

bool CheckedHeap::Free(void* block) {
    const auto found = reservationOf_.find(reinterpret_cast<std::uintptr_t>(block));
    if (found == reservationOf_.end()) return false;
    Block& b = blocks_.at(found->second);
    if (!b.Live) return false;
    b.Live = false;
    --live_;
    VirtualFree(reinterpret_cast<void*>(b.Reservation), b.ReservedBytes - pageBytes_, MEM_DECOMMIT);
    return true;
}

bool CheckedHeap::IsLive(const void* block) const {
    const auto found = reservationOf_.find(reinterpret_cast<std::uintptr_t>(block));
    return found != reservationOf_.end() && blocks_.at(found->second).Live;
}

const CheckedHeap::Block* CheckedHeap::Containing(std::uintptr_t address) const {
    auto after = blocks_.upper_bound(address);
    if (after == blocks_.begin()) return nullptr;
    const Block& b = std::prev(after)->second;
    return address < b.Reservation + b.ReservedBytes ? &b : nullptr;
}

const char* CheckedHeap::Describe(std::uintptr_t address, SIZE_T& blockBytes) const {
    const Block* b = Containing(address);
    if (b == nullptr) return nullptr;
    blockBytes = b->Bytes;
    if (!b->Live) return "a freed block";
    return "the page past the end of a live block";
}

}  // namespace keylark::soak
