/*
 * Takes three figures for the current process from the system and replaces each one that comes
 * back as 0 with a count of its own. The three fallbacks are independent, so one figure without an
 * answer costs only its own slow count. Nothing is kept between calls. A true 0 also triggers the
 * fallback, which then merely confirms it.
 */
#include "process_resources.h"

#include <psapi.h>
#include <winternl.h>

#include <cstddef>
#include <cstdint>

namespace keylark::soak {

namespace {

// Handle values are multiples of 4; a process of this size stays far below this.
constexpr std::uintptr_t HighestHandleValue = 0x10000;

DWORD CountHandles() {
    DWORD count = 0;
    for (std::uintptr_t value = 4; value <= HighestHandleValue; value += 4) {
        DWORD flags = 0;
        // Success means that the value names an open handle; the flags themselves are not used.
        // The loop makes 0x10000 / 4 = 16384 such probes.
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++count;
    }
    return count;
}

// An entry of the GDI handle table that the process environment block points
// to, as the 64-bit platform lays it out.
struct GdiHandleEntry {
    std::uint64_t Object;
    std::uint32_t Owner;
    std::uint16_t Unique;
    std::uint8_t Type;
    std::uint8_t Flags;
    std::uint64_t UserPointer;
};
// Indexing the table relies on this stride: 8 + 4 + 2 + 1 + 1 + 8 = 24 bytes, with no padding.
static_assert(sizeof(GdiHandleEntry) == 24);
constexpr std::size_t GdiHandleSlots = 0x10000;
constexpr std::uint16_t StockObjectFlag = 0x80;
// Where the table's address stands in the process environment block.
constexpr std::size_t PebGdiTableOffset = 0xF8;

DWORD CountGdiObjects() {
    PROCESS_BASIC_INFORMATION basic{};
    if (NtQueryInformationProcess(GetCurrentProcess(), ProcessBasicInformation, &basic,
                                  sizeof basic, nullptr) != 0) {
        return 0;
    }
    const auto* peb = reinterpret_cast<const std::byte*>(basic.PebBaseAddress);
    const auto* table = *reinterpret_cast<const GdiHandleEntry* const*>(peb + PebGdiTableOffset);
    if (table == nullptr) return 0;
    DWORD count = 0;
    for (std::size_t i = 0; i < GdiHandleSlots; ++i) {
        // A slot of type 0 is free, and stock objects are left out because the process did not
        // create them.
        if (table[i].Type != 0 && (table[i].Unique & StockObjectFlag) == 0) ++count;
    }
    return count;
}

SIZE_T CountPrivateBytes() {
    SIZE_T total = 0;
    MEMORY_BASIC_INFORMATION region{};
    // The next query starts where the last region ended: a region at 0x10000 of 0x3000 bytes leads
    // to 0x13000. Past the last user address VirtualQuery returns 0, which ends the walk.
    for (const std::byte* at = nullptr; VirtualQuery(at, &region, sizeof region) == sizeof region;
         at = static_cast<const std::byte*>(region.BaseAddress) + region.RegionSize) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) total += region.RegionSize;
    }
    return total;
}

}  // namespace

ProcessResources ReadProcessResources() {
    HANDLE self = GetCurrentProcess();
    ProcessResources r;
    if (!GetProcessHandleCount(self, &r.Handles) || r.Handles == 0) r.Handles = CountHandles();
    r.GdiObjects = GetGuiResources(self, GR_GDIOBJECTS);
    if (r.GdiObjects == 0) r.GdiObjects = CountGdiObjects();
    PROCESS_MEMORY_COUNTERS_EX memory{};
    memory.cb = sizeof memory;
    if (GetProcessMemoryInfo(self, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory),
                             sizeof memory)) {
        r.PrivateBytes = memory.PrivateUsage;
    }
    // Covers a failed call too, since PrivateBytes then still holds its initial 0.
    if (r.PrivateBytes == 0) r.PrivateBytes = CountPrivateBytes();
    return r;
}

}  // namespace keylark::soak
