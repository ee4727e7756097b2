// The image-transfer queries and requests, sent by the host: the info query, the transfer
// (begin, data, end), erasing, and the reset, checksum, memory and reference-checksum requests
// that are carried as laid out but not used by the host.
#pragma once

#include <cstdint>

#include "port/MsgBase.h"

namespace Vaskel::Protocol::IT {

// CQryInfo: asks where the update area lies and how large its erase blocks are.
class CQryInfo : public Vaskel::Port::CMsgBase {
public:
    static constexpr uint32_t kId = 0;
    explicit CQryInfo(Vaskel::Port::CProtocolBase* protocol) : CMsgBase(protocol) {}
    uint32_t Encode(Vaskel::Port::CBitBuffer& buffer) override;
    uint32_t Decode(Vaskel::Port::CBitBuffer& buffer) override;
};

// CReqXfrBegin: announces a transfer of length bytes to address of a memory (target 0 the
// update storage, 1 RAM).
class CReqXfrBegin : public Vaskel::Port::CMsgBase {
public:
    static constexpr uint32_t kId = 2;
    static constexpr int32_t kTargetStorage = 0;
    static constexpr int32_t kTargetRam = 1;
    explicit CReqXfrBegin(Vaskel::Port::CProtocolBase* protocol) : CMsgBase(protocol) {}
    uint32_t Encode(Vaskel::Port::CBitBuffer& buffer) override;
    uint32_t Decode(Vaskel::Port::CBitBuffer& buffer) override;

    int32_t target = 0;
    uint16_t subTarget = 0;
    uint32_t address = 0;
    uint32_t length = 0;
};

// CReqXfrData: one chunk of the transfer. The data is not owned: on sending it is the sender's
// chunk, on receiving it points into the received frame and lives as long as that frame.
class CReqXfrData : public Vaskel::Port::CMsgBase {
public:
    static constexpr uint32_t kId = 4;
    // The bytes of the length field that precedes the data in the payload.
    static constexpr uint32_t kLengthFieldSize = 4;
    explicit CReqXfrData(Vaskel::Port::CProtocolBase* protocol) : CMsgBase(protocol) {}
    uint32_t Encode(Vaskel::Port::CBitBuffer& buffer) override;
    uint32_t Decode(Vaskel::Port::CBitBuffer& buffer) override;

    uint32_t length = 0;
    const uint8_t* data = nullptr;
};

// CReqXfrEnd: closes the transfer with the sum of all data bytes, modulo 65536.
class CReqXfrEnd : public Vaskel::Port::CMsgBase {
public:
    static constexpr uint32_t kId = 6;
    explicit CReqXfrEnd(Vaskel::Port::CProtocolBase* protocol) : CMsgBase(protocol) {}
    uint32_t Encode(Vaskel::Port::CBitBuffer& buffer) override;
    uint32_t Decode(Vaskel::Port::CBitBuffer& buffer) override;

    uint16_t checksum = 0;
};

// CReqErase: erases one block of a memory, counted from 0.
class CReqErase : public Vaskel::Port::CMsgBase {
public:
    static constexpr uint32_t kId = 8;
    explicit CReqErase(Vaskel::Port::CProtocolBase* protocol) : CMsgBase(protocol) {}
    uint32_t Encode(Vaskel::Port::CBitBuffer& buffer) override;
    uint32_t Decode(Vaskel::Port::CBitBuffer& buffer) override;

    int32_t target = 0;
    uint16_t subTarget = 0;
    uint32_t block = 0;
};

// CReqReset: asks the instrument to reset.
class CReqReset : public Vaskel::Port::CMsgBase {
public:
    static constexpr uint32_t kId = 10;
    explicit CReqReset(Vaskel::Port::CProtocolBase* protocol) : CMsgBase(protocol) {}
    uint32_t Encode(Vaskel::Port::CBitBuffer& buffer) override;
    uint32_t Decode(Vaskel::Port::CBitBuffer& buffer) override;
};

// CReqChecksum: asks for the checksum of a memory region; its one-byte target fields differ
// from the other requests'.
class CReqChecksum : public Vaskel::Port::CMsgBase {
public:
    static constexpr uint32_t kId = 12;
    explicit CReqChecksum(Vaskel::Port::CProtocolBase* protocol) : CMsgBase(protocol) {}
    uint32_t Encode(Vaskel::Port::CBitBuffer& buffer) override;
    uint32_t Decode(Vaskel::Port::CBitBuffer& buffer) override;

    int32_t target = 0;
    uint16_t subTarget = 0;
    uint32_t address = 0;
    uint32_t length = 0;
};

// CReqMemDump: asks for the contents of a memory region.
class CReqMemDump : public Vaskel::Port::CMsgBase {
public:
    static constexpr uint32_t kId = 14;
    explicit CReqMemDump(Vaskel::Port::CProtocolBase* protocol) : CMsgBase(protocol) {}
    uint32_t Encode(Vaskel::Port::CBitBuffer& buffer) override;
    uint32_t Decode(Vaskel::Port::CBitBuffer& buffer) override;

    int32_t target = 0;
    uint16_t subTarget = 0;
    uint32_t address = 0;
    uint32_t length = 0;
};

// CReqMemWrite: writes bytes into a memory region. The data is not owned (see CReqXfrData).
class CReqMemWrite : public Vaskel::Port::CMsgBase {
public:
    static constexpr uint32_t kId = 16;
    explicit CReqMemWrite(Vaskel::Port::CProtocolBase* protocol) : CMsgBase(protocol) {}
    uint32_t Encode(Vaskel::Port::CBitBuffer& buffer) override;
    uint32_t Decode(Vaskel::Port::CBitBuffer& buffer) override;

    int32_t target = 0;
    uint16_t subTarget = 0;
    uint32_t address = 0;
    uint32_t param = 0;
    uint32_t length = 0;
    const uint8_t* data = nullptr;
};

// CReqUpdRefChecksum: asks the instrument to update its reference checksum.
class CReqUpdRefChecksum : public Vaskel::Port::CMsgBase {
public:
    static constexpr uint32_t kId = 18;
    explicit CReqUpdRefChecksum(Vaskel::Port::CProtocolBase* protocol) : CMsgBase(protocol) {}
    uint32_t Encode(Vaskel::Port::CBitBuffer& buffer) override;
    uint32_t Decode(Vaskel::Port::CBitBuffer& buffer) override;
};

} // namespace Vaskel::Protocol::IT
