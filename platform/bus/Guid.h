// CGuid: a 128-bit identifier of an interface class, in the canonical text form
// xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx (lower case) on the bus.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Platform {

struct CGuid {
    std::array<uint8_t, 16> bytes{};

    bool operator==(const CGuid&) const = default;
    std::string ToString() const;
    // The GUID of a canonical text (either case), or nothing when the text has another form.
    static std::optional<CGuid> Parse(std::string_view text);
};

} // namespace Platform
