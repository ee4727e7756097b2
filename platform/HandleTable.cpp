/*
 * Keeps the process-wide map from handle numbers to shared objects, guarded by its own mutex.
 * Lookups hand out a shared reference, so an object in use outlives the removal of its handle.
 */
#include "platform/HandleTable.h"

#include <map>
#include <mutex>

namespace Platform {

namespace {

// Multiples of four, as the system's handles are.
constexpr Handle kHandleStep = 4;

struct CTable {
    std::mutex mutex;
    std::map<Handle, std::shared_ptr<CHandleObject>> objects;
    Handle last = 0;
};

CTable& Table()
{
    static CTable table;
    return table;
}

} // namespace

Handle AddHandle(std::shared_ptr<CHandleObject> object)
{
    CTable& table = Table();
    std::lock_guard lock(table.mutex);
    // Starting from 0, the first handle is 4 and the next 8; 0 itself is never given out.
    table.last += kHandleStep;
    table.objects.emplace(table.last, std::move(object));
    return table.last;
}

std::shared_ptr<CHandleObject> FindHandle(Handle handle)
{
    CTable& table = Table();
    std::lock_guard lock(table.mutex);
    const auto found = table.objects.find(handle);
    if (found == table.objects.end()) {
        SetLastError(kErrorInvalidHandle);
        return nullptr;
    }
    return found->second;
}

bool CloseHandle(Handle handle)
{
    // Declared outside the locked block so that the last reference, and with it the destructor,
    // also goes after the lock is released.
    std::shared_ptr<CHandleObject> object;
    {
        CTable& table = Table();
        std::lock_guard lock(table.mutex);
        const auto found = table.objects.find(handle);
        if (found == table.objects.end()) {
            SetLastError(kErrorInvalidHandle);
            return false;
        }
        object = std::move(found->second);
        table.objects.erase(found);
    }
    // Outside the table's lock: closing a device waits for its threads, which look up handles.
    object->Close();
    return true;
}

} // namespace Platform
