// The four device-interface classes and what each tells of an instrument before it is asked
// anything: its product name, product identifier, interface name and interrupt records.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/bus/Guid.h"

namespace Brakk::USB {

struct CInterfaceClass {
    const Platform::CGuid* guid;
    const char* productName;
    int32_t productId;
    const char* interfaceName;
    bool usesEvents;
    // The class belongs to one product alone; the generic and trace classes serve any.
    bool namesProduct;
};

// In the order discovery visits them.
const std::vector<CInterfaceClass>& DiscoveryClasses();
// The class row of a GUID, tried in the order trace, generic, Zenthe Patchbay Q2, Zenthe Bellow;
// null for a GUID that is none of them.
const CInterfaceClass* FindInterfaceClass(const Platform::CGuid& guid);

} // namespace Brakk::USB
