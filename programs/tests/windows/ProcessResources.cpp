#include "programs/tests/ProcessResources.h"

#include <windows.h>

#include <tlhelp32.h>

namespace Arc4Testing {

namespace {

// Windows names no handle's object; its kind is what a handle is told by.
std::string Kind(HANDLE handle)
{
    switch (GetFileType(handle)) {
    case FILE_TYPE_DISK:
        return "file";
    case FILE_TYPE_PIPE:
        return "pipe";
    default:
        return "object";
    }
}

// Handle values that a process's handles take, from the first: far more than an update opens.
constexpr uintptr_t kHandleValues = 0x4000;

} // namespace

CResources CountResources()
{
    CResources resources;
    const DWORD self = GetCurrentProcessId();
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot != INVALID_HANDLE_VALUE) {
        THREADENTRY32 thread{};
        thread.dwSize = sizeof thread;
        for (BOOL more = Thread32First(snapshot, &thread); more; more = Thread32Next(snapshot, &thread)) {
            resources.threads += thread.th32OwnerProcessID == self ? 1 : 0;
        }
        CloseHandle(snapshot);
    }
    // Each handle value the system answers for, once the snapshot's own handle is closed. Not
    // GetProcessHandleCount, which wine answers with nothing.
    for (uintptr_t value = 4; value < kHandleValues; value += 4) {
        const HANDLE handle = reinterpret_cast<HANDLE>(value);
        DWORD flags = 0;
        // Files and pipes alone (the instrument's links are pipes): wine makes objects of its
        // own on a program's first calls and drops some only a while after, so events, threads
        // and the like are not counted here.
        if (GetHandleInformation(handle, &flags)) {
            if (const std::string kind = Kind(handle); kind == "file" || kind == "pipe") {
                resources.descriptors.insert(kind);
            }
        }
    }
    return resources;
}

} // namespace Arc4Testing
