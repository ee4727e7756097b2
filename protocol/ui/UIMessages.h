// The user-interface message set: the host's requests that query, open, write and close the
// instrument's display, and the instrument's answers. Protocol 6, version 1, ids 0 to 7.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "port/MsgBase.h"

namespace Vaskel::Protocol::UI {

// The only version written and accepted.
constexpr uint32_t kUIVersion = 1;
constexpr uint32_t kLastMsgId = 7;
// An info reply carries at most this many display elements.
constexpr uint32_t kMaxInfoEntries = 8;
// A received text keeps at most kTextCapacity - 1 characters and a terminating zero.
constexpr uint32_t kTextCapacity = 33;

// One display element of the info reply. Type 0 shows text; the attributes are the instrument's.
struct CInfoEntry {
    uint32_t type = 0;
    uint32_t attrA = 0;
    uint32_t attrB = 0;
    bool operator==(const CInfoEntry&) const = default;
};

using CInfoEntries = std::array<CInfoEntry, kMaxInfoEntries>;

// CReqBegin: opens the display before the first text or progress value.
class CReqBegin : public Vaskel::Port::CMsgBase {
public:
    static constexpr uint32_t kId = 0;
    explicit CReqBegin(Vaskel::Port::CProtocolBase* protocol) : CMsgBase(protocol) {}
    uint32_t Encode(Vaskel::Port::CBitBuffer& buffer) override;
    uint32_t Decode(Vaskel::Port::CBitBuffer& buffer) override;
};

// CAckBegin: answers CReqBegin; status 0 is success.
class CAckBegin : public Vaskel::Port::CMsgBase {
public:
    static constexpr uint32_t kId = 1;
    explicit CAckBegin(Vaskel::Port::CProtocolBase* protocol) : CMsgBase(protocol) {}
    uint32_t Encode(Vaskel::Port::CBitBuffer& buffer) override;
    uint32_t Decode(Vaskel::Port::CBitBuffer& buffer) override;
    uint32_t status = 1;
};

// CReqEnd: closes the display after the last text or progress value.
class CReqEnd : public Vaskel::Port::CMsgBase {
public:
    static constexpr uint32_t kId = 2;
    explicit CReqEnd(Vaskel::Port::CProtocolBase* protocol) : CMsgBase(protocol) {}
    uint32_t Encode(Vaskel::Port::CBitBuffer& buffer) override;
    uint32_t Decode(Vaskel::Port::CBitBuffer& buffer) override;
};

// CAckEnd: answers CReqEnd; status 0 is success.
class CAckEnd : public Vaskel::Port::CMsgBase {
public:
    static constexpr uint32_t kId = 3;
    explicit CAckEnd(Vaskel::Port::CProtocolBase* protocol) : CMsgBase(protocol) {}
    uint32_t Encode(Vaskel::Port::CBitBuffer& buffer) override;
    uint32_t Decode(Vaskel::Port::CBitBuffer& buffer) override;
    uint32_t status = 1;
};

// CQryInfo: asks which display elements the instrument offers.
class CQryInfo : public Vaskel::Port::CMsgBase {
public:
    static constexpr uint32_t kId = 4;
    explicit CQryInfo(Vaskel::Port::CProtocolBase* protocol) : CMsgBase(protocol) {}
    uint32_t Encode(Vaskel::Port::CBitBuffer& buffer) override;
    uint32_t Decode(Vaskel::Port::CBitBuffer& buffer) override;
};

// CRpyInfo: answers CQryInfo with a status and up to eight display elements. A count of 8 or
// more is read as 8; the writer writes the count as stored and at most 8 entries.
class CRpyInfo : public Vaskel::Port::CMsgBase {
public:
    static constexpr uint32_t kId = 5;
    explicit CRpyInfo(Vaskel::Port::CProtocolBase* protocol) : CMsgBase(protocol) {}
    uint32_t Encode(Vaskel::Port::CBitBuffer& buffer) override;
    uint32_t Decode(Vaskel::Port::CBitBuffer& buffer) override;
    uint32_t status = 1;
    uint32_t count = 0;
    CInfoEntries entries{};
};

// CReqText: shows a text on one display element. At most 33 characters go out; at most 32 are
// kept on receipt.
class CReqText : public Vaskel::Port::CMsgBase {
public:
    static constexpr uint32_t kId = 6;
    explicit CReqText(Vaskel::Port::CProtocolBase* protocol) : CMsgBase(protocol) {}
    uint32_t Encode(Vaskel::Port::CBitBuffer& buffer) override;
    uint32_t Decode(Vaskel::Port::CBitBuffer& buffer) override;
    uint8_t element = 0;
    uint8_t attrA = 0;
    uint8_t attrB = 0;
    std::string text;
};

// CReqProgress: shows a percentage (0 ... 100) on one display element.
class CReqProgress : public Vaskel::Port::CMsgBase {
public:
    static constexpr uint32_t kId = 7;
    explicit CReqProgress(Vaskel::Port::CProtocolBase* protocol) : CMsgBase(protocol) {}
    uint32_t Encode(Vaskel::Port::CBitBuffer& buffer) override;
    uint32_t Decode(Vaskel::Port::CBitBuffer& buffer) override;
    uint8_t element = 0;
    uint8_t mode = 0;
    uint8_t attrB = 0;
    uint8_t value = 0;
};

} // namespace Vaskel::Protocol::UI
