// The control replies and the acknowledgement that the instrument sends: its version and mode,
// the protocols it offers, the version of one program, and the serial-number outcome. Each
// message's Fields give its payload in wire order.
#pragma once

#include <array>
#include <cstdint>

#include "port/FieldMsg.h"
#include "port/Frame.h"

namespace Vaskel::Protocol::Ctrl {

// CRpyVersion: the software the instrument runs and its mode. The host reads only the mode.
class CRpyVersion : public Vaskel::Port::CFieldMsg<CRpyVersion> {
public:
    static constexpr uint32_t kId = 1;
    // The mode of an instrument that runs its update mode.
    static constexpr int32_t kModeUpdate = 4;
    using CFieldMsg::CFieldMsg;

    void Fields(auto& walk)
    {
        walk(value1, 8);
        walk(value2, 8);
        walk(value3, 16);
        walk(mode, 8);
        walk(value5, 8);
        walk(value6, 16);
        walk(value7, 16);
        walk(value8, 32);
    }

    uint8_t value1 = 0;
    uint8_t value2 = 0;
    uint16_t value3 = 0;
    int32_t mode = 0;
    int32_t value5 = 0;
    uint16_t value6 = 0;
    uint16_t value7 = 0;
    uint32_t value8 = 0;
};

// CRpyProtocol: the protocols the instrument offers, indexed by protocol number.
class CRpyProtocol : public Vaskel::Port::CFieldMsg<CRpyProtocol> {
public:
    static constexpr uint32_t kId = 3;
    static constexpr uint32_t kNumbers = Vaskel::Port::kProtocolSlots;
    using CFieldMsg::CFieldMsg;

    void Fields(auto& walk)
    {
        // Only the supported numbers travel: an 8-bit count, then each supported number with its
        // version, 8 bits each. The table has no room for a number beyond it, so a received one
        // is read and dropped; a number given twice keeps its last version.
        walk.Slots(supported, versions, 8, 8, 8);
    }

    // Numbers outside the table are never supported.
    bool IsSupported(uint32_t number) const { return number < kNumbers && supported[number]; }
    int32_t GetVersion(uint32_t number) const { return number < kNumbers ? versions[number] : 0; }

    std::array<bool, kNumbers> supported{};
    std::array<int32_t, kNumbers> versions{};
};

// CRpyVersionSpec: the version (in hundredths) and build of one program. Kind 3, the value it
// starts with, stands for a reply that carries no version.
class CRpyVersionSpec : public Vaskel::Port::CFieldMsg<CRpyVersionSpec> {
public:
    static constexpr uint32_t kId = 7;
    static constexpr int32_t kKindNone = 3;
    using CFieldMsg::CFieldMsg;

    void Fields(auto& walk)
    {
        walk(kind, 8);
        walk(version, 16);
        walk(build, 16);
    }

    uint16_t GetVersion() const { return version; }
    uint16_t GetBuild() const { return build; }

    int32_t kind = kKindNone;
    uint16_t version = 0xFFFF;
    uint16_t build = 0xFFFF;
};

// CAckSetSerial: the outcome of storing a serial number; 0 is success.
class CAckSetSerial : public Vaskel::Port::CFieldMsg<CAckSetSerial> {
public:
    static constexpr uint32_t kId = 9;
    using CFieldMsg::CFieldMsg;

    void Fields(auto& walk) { walk(status, 8); }

    int32_t status = 0;
};

} // namespace Vaskel::Protocol::Ctrl
