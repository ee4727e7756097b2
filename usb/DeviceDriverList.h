// CUSBDeviceDriverList: the paths of the device interfaces that discovery knows, in the order
// they became known. Paths compare as exact byte strings.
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
};

class CUSBDeviceDriverList {
public:
    virtual ~CUSBDeviceDriverList() = default;

    size_t GetDeviceCount() const { return paths_.size(); }
    const std::string& PathAt(size_t position) const { return paths_[position]; }
    bool Contains(const std::string& path) const;
    void Add(const std::string& path);
    void Remove(const std::string& path);

private:
    std::vector<std::string> paths_;
};

} // namespace Brakk::USB
