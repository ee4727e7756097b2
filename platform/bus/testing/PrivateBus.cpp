#include "platform/bus/testing/PrivateBus.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>

#include "platform/bus/BusDirectory.h"

namespace Arc4Testing {

void SetBusVariable(const std::string& value)
{
#ifdef _WIN32
    _putenv_s("QUARNEL_USB_BUS", value.c_str());
#else
    setenv("QUARNEL_USB_BUS", value.c_str(), 1);
#endif
}

CPrivateBus::CPrivateBus()
{
    // A name nobody has taken, made the user's alone as the bus's own directory is; a name that
    // is taken already is never used, as it may not be this test's alone.
    std::random_device random;
    for (int attempt = 0; attempt < 100 && directory_.empty(); ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, "arc4-bus-%08x%08x", random(), random());
        const std::filesystem::path candidate = std::filesystem::temp_directory_path() / name;
        std::error_code error;
        if (std::filesystem::exists(candidate, error) || error) {
            continue;
        }
        if (Platform::Bus::PrepareBusDirectory(candidate.string())) {
            directory_ = candidate.string();
        }
    }
    if (directory_.empty()) {
        throw std::runtime_error("no private bus directory");
    }
    SetBusVariable(directory_);
}

CPrivateBus::~CPrivateBus()
{
    SetBusVariable("");
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
}

} // namespace Arc4Testing
