// The image-transfer queries and requests, sent by the host: the info query, the transfer
// (begin, data, end), erasing, and the reset, checksum, memory and reference-checksum requests
// that are carried as laid out but not used by the host. Each message's Fields give its payload
// in wire order.
#pragma once

#include <cstdint>

#include "port/FieldMsg.h"

namespace Vaskel::Protocol::IT {

// CQryInfo: asks where the update area lies and how large its erase blocks are.
class CQryInfo : public Vaskel::Port::CFieldMsg<CQryInfo> {
public:
    static constexpr uint32_t kId = 0;
    using CFieldMsg::CFieldMsg;

    void Fields(auto&) {}
};

// CReqXfrBegin: announces a transfer of length bytes to address of a memory (target 0 the
// update storage, 1 RAM).
class CReqXfrBegin : public Vaskel::Port::CFieldMsg<CReqXfrBegin> {
public:
    static constexpr uint32_t kId = 2;
    static constexpr int32_t kTargetStorage = 0;
    static constexpr int32_t kTargetRam = 1;
    using CFieldMsg::CFieldMsg;

    void Fields(auto& walk)
    {
        walk(target, 16);
        walk(subTarget, 16);
        walk(address, 32);
        walk(length, 32);
    }

    int32_t target = 0;
    uint16_t subTarget = 0;
    uint32_t address = 0;
    uint32_t length = 0;
};

// CReqXfrData: one chunk of the transfer.
class CReqXfrData : public Vaskel::Port::CFieldMsg<CReqXfrData> {
public:
    static constexpr uint32_t kId = 4;
    // The bytes of the length field that precedes the data in the payload.
    static constexpr uint32_t kLengthFieldSize = 4;
    using CFieldMsg::CFieldMsg;

    void Fields(auto& walk)
    {
        // The data is not owned. Sending, it is the sender's chunk, copied into the frame. On
        // receipt it is not copied, so that a chunk reaches the handler without a copy of its
        // own: it points into the received frame and lives as long as that frame.
        walk.Run(length, kLengthFieldSize * 8, data);
    }

    uint32_t length = 0;
    const uint8_t* data = nullptr;
};

// CReqXfrEnd: closes the transfer with the sum of all data bytes, modulo 65536.
class CReqXfrEnd : public Vaskel::Port::CFieldMsg<CReqXfrEnd> {
public:
    static constexpr uint32_t kId = 6;
    using CFieldMsg::CFieldMsg;

    void Fields(auto& walk) { walk(checksum, 16); }

    uint16_t checksum = 0;
};

// CReqErase: erases one block of a memory, counted from 0.
class CReqErase : public Vaskel::Port::CFieldMsg<CReqErase> {
public:
    static constexpr uint32_t kId = 8;
    using CFieldMsg::CFieldMsg;

    void Fields(auto& walk)
    {
        walk(target, 16);
        walk(subTarget, 16);
        walk(block, 32);
    }

    int32_t target = 0;
    uint16_t subTarget = 0;
    uint32_t block = 0;
};

// CReqReset: asks the instrument to reset.
class CReqReset : public Vaskel::Port::CFieldMsg<CReqReset> {
public:
    static constexpr uint32_t kId = 10;
    using CFieldMsg::CFieldMsg;

    void Fields(auto&) {}
};

// CReqChecksum: asks for the checksum of a memory region; its one-byte target fields differ
// from the other requests'.
class CReqChecksum : public Vaskel::Port::CFieldMsg<CReqChecksum> {
public:
    static constexpr uint32_t kId = 12;
    using CFieldMsg::CFieldMsg;

    void Fields(auto& walk)
    {
        walk(target, 8);
        walk(subTarget, 8);
        walk(address, 32);
        walk(length, 32);
    }

    int32_t target = 0;
    uint16_t subTarget = 0;
    uint32_t address = 0;
    uint32_t length = 0;
};

// CReqMemDump: asks for the contents of a memory region.
class CReqMemDump : public Vaskel::Port::CFieldMsg<CReqMemDump> {
public:
    static constexpr uint32_t kId = 14;
    using CFieldMsg::CFieldMsg;

    void Fields(auto& walk)
    {
        walk(target, 16);
        walk(subTarget, 16);
        walk(address, 32);
        walk(length, 32);
    }

    int32_t target = 0;
    uint16_t subTarget = 0;
    uint32_t address = 0;
    uint32_t length = 0;
};

// CReqMemWrite: writes bytes into a memory region.
class CReqMemWrite : public Vaskel::Port::CFieldMsg<CReqMemWrite> {
public:
    static constexpr uint32_t kId = 16;
    using CFieldMsg::CFieldMsg;

    void Fields(auto& walk)
    {
        walk(target, 16);
        walk(subTarget, 16);
        walk(address, 32);
        walk(param, 32);
        // Not owned, and read in place, as CReqXfrData's data.
        walk.Run(length, 32, data);
    }

    int32_t target = 0;
    uint16_t subTarget = 0;
    uint32_t address = 0;
    uint32_t param = 0;
    uint32_t length = 0;
    const uint8_t* data = nullptr;
};

// CReqUpdRefChecksum: asks the instrument to update its reference checksum.
class CReqUpdRefChecksum : public Vaskel::Port::CFieldMsg<CReqUpdRefChecksum> {
public:
    static constexpr uint32_t kId = 18;
    using CFieldMsg::CFieldMsg;

    void Fields(auto&) {}
};

} // namespace Vaskel::Protocol::IT
