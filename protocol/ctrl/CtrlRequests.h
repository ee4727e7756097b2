// The control queries and requests that the host sends: the version and protocol queries, the
// restart and start requests and the serial number. The instrument answers with the messages of
// CtrlReplies.h. Each message's Fields give its payload in wire order.
#pragma once

#include <cstdint>

#include "port/FieldMsg.h"

namespace Vaskel::Protocol::Ctrl {

// CQryVersion: asks which software the instrument runs and in which mode.
class CQryVersion : public Vaskel::Port::CFieldMsg<CQryVersion> {
public:
    static constexpr uint32_t kId = 0;
    using CFieldMsg::CFieldMsg;

    void Fields(auto&) {}
};

// CQryProtocol: asks which protocols, in which versions, the instrument offers.
class CQryProtocol : public Vaskel::Port::CFieldMsg<CQryProtocol> {
public:
    static constexpr uint32_t kId = 2;
    using CFieldMsg::CFieldMsg;

    void Fields(auto&) {}
};

// CReqReboot: restarts the instrument, normally (mode 0) or into its update mode (mode 4).
class CReqReboot : public Vaskel::Port::CFieldMsg<CReqReboot> {
public:
    static constexpr uint32_t kId = 4;
    static constexpr int32_t kModeNormal = 0;
    static constexpr int32_t kModeUpdate = 4;
    using CFieldMsg::CFieldMsg;

    void Fields(auto& walk)
    {
        // Only the mode's low seven bits go out, the top bit of its byte clear. A received byte is
        // kept whole, so that one with its top bit set is not taken for the mode in its low bits:
        // 0x84 is not mode 4.
        walk.LowBitsOut(mode, 8, 7);
    }

    int32_t mode = 0;
};

// CReqBoot: has the instrument start a program at an address.
class CReqBoot : public Vaskel::Port::CFieldMsg<CReqBoot> {
public:
    static constexpr uint32_t kId = 5;
    using CFieldMsg::CFieldMsg;

    void Fields(auto& walk) { walk(bootAddress, 32); }

    uint32_t bootAddress = 0;
};

// CQryVersionSpec: asks for the version and build of one program of the instrument.
class CQryVersionSpec : public Vaskel::Port::CFieldMsg<CQryVersionSpec> {
public:
    static constexpr uint32_t kId = 6;
    static constexpr int32_t kKindOS = 0;
    static constexpr int32_t kKindBoot = 4;
    using CFieldMsg::CFieldMsg;

    void Fields(auto& walk) { walk(kind, 8); }

    int32_t kind = 0;
};

// CReqSetSerial: stores a serial number in the instrument.
class CReqSetSerial : public Vaskel::Port::CFieldMsg<CReqSetSerial> {
public:
    static constexpr uint32_t kId = 8;
    using CFieldMsg::CFieldMsg;

    void Fields(auto& walk) { walk(serial, 32); }

    uint32_t serial = 0;
};

} // namespace Vaskel::Protocol::Ctrl
