// What the process holds of the system: kernel handles, GDI objects and
// private committed memory.
#pragma once

#include <windows.h>

namespace keylark::soak {

struct ProcessResources {
    DWORD Handles = 0;
    DWORD GdiObjects = 0;
    SIZE_T PrivateBytes = 0;
};

// From GetProcessHandleCount, GetGuiResources and GetProcessMemoryInfo.
// Wine answers all three with 0, so there each is counted another way: the
// handles by asking after every handle value in turn, the GDI objects in the
// process's GDI handle table, the memory by walking the address space.
ProcessResources ReadProcessResources();

}  // namespace keylark::soak
