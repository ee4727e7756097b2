/*
 * Keeps the known interfaces in a vector that is searched from the front.
 */
#include "usb/DeviceDriverList.h"

#include <algorithm>

namespace Brakk::USB {

bool CUSBDeviceDriverList::Contains(const CDeviceEntry& entry) const
{
    return std::any_of(entries_.begin(), entries_.end(), [&](const CDeviceEntry& known) {
        return known.path == entry.path && known.instance == entry.instance;
    });
}

void CUSBDeviceDriverList::Add(const CDeviceEntry& entry)
{
    // Duplicates are not refused here; Contains is the test to make first.
    entries_.push_back(entry);
}

void CUSBDeviceDriverList::Remove(const std::string& path)
{
    const auto found =
        std::find_if(entries_.begin(), entries_.end(), [&](const CDeviceEntry& known) { return known.path == path; });
    if (found != entries_.end()) {
        // Later entries move down, so positions and references from EntryAt go stale.
        entries_.erase(found);
    }
}

} // namespace Brakk::USB
