#include "usb/DeviceDriverList.h"

#include <algorithm>

namespace Brakk::USB {

bool CUSBDeviceDriverList::Contains(const std::string& path) const
{
    return std::find(paths_.begin(), paths_.end(), path) != paths_.end();
}

void CUSBDeviceDriverList::Add(const std::string& path)
{
    paths_.push_back(path);
}

void CUSBDeviceDriverList::Remove(const std::string& path)
{
    const auto found = std::find(paths_.begin(), paths_.end(), path);
    if (found != paths_.end()) {
        paths_.erase(found);
    }
}

} // namespace Brakk::USB
