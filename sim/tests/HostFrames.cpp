/*
 * Builds each host request by laying its fields out high byte first, joining them into one payload
 * and passing that to BuildFrame with the protocol, version and message id. Values are not checked
 * here, so a test can send a bad block, address or sum just as it stands.
 */
#include "sim/tests/HostFrames.h"

#include <initializer_list>

#include "port/Frame.h"

namespace Arc4Testing {

namespace {

constexpr uint32_t kIT = Vaskel::Port::kProtocolIT;
constexpr uint32_t kVersionIT = 1;

Bytes U16(uint16_t value)
{
    return {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
}

Bytes U32(uint32_t value)
{
    return {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(value)};
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

} // namespace

Bytes Erase(uint32_t block, uint16_t target, uint16_t subTarget)
{
    return BuildFrame(kIT, kVersionIT, 8, Concat({U16(target), U16(subTarget), U32(block)}));
}

Bytes Begin(uint32_t address, uint32_t length, uint16_t target, uint16_t subTarget)
{
    return BuildFrame(kIT, kVersionIT, 2, Concat({U16(target), U16(subTarget), U32(address), U32(length)}));
}

// The length field is taken from the bytes themselves: four bytes 01 02 03 04 go out as 00 00 00
// 04 01 02 03 04. A frame whose length lies has to be made with BuildFrame directly.
Bytes Data(const Bytes& bytes)
{
    return BuildFrame(kIT, kVersionIT, 4, Concat({U32(static_cast<uint32_t>(bytes.size())), bytes}));
}

Bytes End(uint16_t sum)
{
    return BuildFrame(kIT, kVersionIT, 6, U16(sum));
}

Bytes Reset()
{
    return BuildFrame(kIT, kVersionIT, 10, {});
}

Bytes QueryVersion()
{
    return BuildFrame(Vaskel::Port::kProtocolCtrl, 0, 0, {});
}

Bytes QueryVersionOf(uint8_t kind)
{
    return BuildFrame(Vaskel::Port::kProtocolCtrl, 0, 6, Bytes{kind});
}

Bytes Reboot(bool intoUpdateMode)
{
    return BuildFrame(Vaskel::Port::kProtocolCtrl, 0, 4, Bytes{static_cast<uint8_t>(intoUpdateMode ? 4 : 0)});
}

Bytes QueryDisplay()
{
    return BuildFrame(Vaskel::Port::kProtocolUI, 1, 4, {});
}

} // namespace Arc4Testing
