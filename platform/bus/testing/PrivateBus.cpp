/*
 * Points the bus variable at a new temporary directory for the object's lifetime; the variable
 * belongs to the whole process, so two such objects must not overlap.
 */
#include "platform/bus/testing/PrivateBus.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace Arc4Testing {

CPrivateBus::CPrivateBus()
{
    // mkdtemp makes the directory with mode 0700.
    char pattern[] = "/tmp/arc4-bus-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        throw std::runtime_error("no private bus directory");
    }
    directory_ = pattern;
    setenv("QUARNEL_USB_BUS", directory_.c_str(), 1);
}

CPrivateBus::~CPrivateBus()
{
    unsetenv("QUARNEL_USB_BUS");
    std::error_code ignored;
    // With an error code, a failed removal is not thrown out of the destructor.
    std::filesystem::remove_all(directory_, ignored);
}

} // namespace Arc4Testing
