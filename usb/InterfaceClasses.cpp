/*
 * Describes each device-interface class in one constant row, offered as a list for discovery and
 * as a lookup by GUID.
 */
#include "usb/InterfaceClasses.h"

#include "platform/bus/DriverInterface.h"

namespace Brakk::USB {

namespace {

constexpr int32_t kUnknownProduct = 0xFFFF;

const CInterfaceClass kGeneric{&Platform::kClassGeneric, "Quarnel Generic USB Driver", 3, "Control", true, false};
const CInterfaceClass kTrace{&Platform::kClassTrace, "Quarnel Generic Trace USB Driver", kUnknownProduct, "Trace",
                             true, false};
const CInterfaceClass kPatchbayQ2{&Platform::kClassPatchbayQ2, "Zenthe Patchbay Q2", 2, "Control", true, true};
const CInterfaceClass kBellow{&Platform::kClassBellow, "Zenthe Bellow", 1, "Control", false, true};

} // namespace

const std::vector<CInterfaceClass>& DiscoveryClasses()
{
    // Built on the first call from copies of the rows, so an entry here and the row
    // FindInterfaceClass returns have different addresses.
    static const std::vector<CInterfaceClass> classes{kGeneric, kTrace, kPatchbayQ2, kBellow};
    return classes;
}

const CInterfaceClass* FindInterfaceClass(const Platform::CGuid& guid)
{
    for (const CInterfaceClass* candidate : {&kTrace, &kGeneric, &kPatchbayQ2, &kBellow}) {
        // Compares GUID values, not pointers, so a caller's own copy of a GUID matches too.
        if (*candidate->guid == guid) {
            return candidate;
        }
    }
    return nullptr;
}

} // namespace Brakk::USB
