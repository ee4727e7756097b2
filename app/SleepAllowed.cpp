/*
 * Keeps at most one sleep inhibitor for the whole process: forbidding sleep creates it, allowing
 * sleep destroys it, and repeating either call changes nothing.
 */
#include "app/SleepAllowed.h"

#include <memory>

#include "engine/ModelName.h"
#include "platform/SleepInhibitor.h"
#include "progress/Format.h"

namespace {

std::unique_ptr<Platform::CSleepInhibitor>& Inhibitor()
{
    // Empty while sleep is allowed.
    static std::unique_ptr<Platform::CSleepInhibitor> held;
    return held;
}

} // namespace

void SetSleepAllowed(bool allow)
{
    if (allow) {
        Inhibitor().reset();
    } else if (!Inhibitor()) {
        Inhibitor() = std::make_unique<Platform::CSleepInhibitor>(Format("%s OS Update", kModelName),
                                                                  "The instrument's operating system is being written");
    }
}
