// The USB layer only uses a bus whose directory is this user's alone: one that another user owns,
// or that others may enter, could hold instruments that someone else planted there.
#pragma once

#include <optional>
#include <string>

namespace Brakk::USB {

// Makes the bus directory (mode 0700) when it is missing. Nothing when the bus may be used;
// otherwise the text that tells the person why the updater will not use it.
std::optional<std::string> BusRefusal();

} // namespace Brakk::USB
