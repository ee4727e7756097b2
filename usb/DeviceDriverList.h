// CUSBDeviceDriverList: the device interfaces that discovery knows, in the order they became
// known. Paths compare as exact byte strings; a device plugged in again under a known path is
// another device when its instance differs.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/bus/Guid.h"

namespace Brakk::USB {

// One device interface as discovery finds it.
struct CDeviceEntry {
    std::string path;
    Platform::CGuid interfaceClass;
    std::string instance;  // which plugging-in of the device at the path this is
};

class CUSBDeviceDriverList {
public:
    virtual ~CUSBDeviceDriverList() = default;

    size_t GetDeviceCount() const { return entries_.size(); }
    const CDeviceEntry& EntryAt(size_t position) const { return entries_[position]; }
    // The same path and the same instance.
    bool Contains(const CDeviceEntry& entry) const;
    void Add(const CDeviceEntry& entry);
    // The first entry with the path.
    void Remove(const std::string& path);

private:
    std::vector<CDeviceEntry> entries_;
};

} // namespace Brakk::USB
