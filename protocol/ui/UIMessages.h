// The user-interface message set: the host's requests that query, open, write and close the
// instrument's display, and the instrument's answers. Protocol 6, version 1, ids 0 to 7. Each
// message's Fields give its payload in wire order.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "port/FieldMsg.h"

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

    void Fields(auto& walk)
    {
        walk(type, 8);
        walk(attrA, 8);
        walk(attrB, 8);
    }
};

using CInfoEntries = std::array<CInfoEntry, kMaxInfoEntries>;

// CReqBegin: opens the display before the first text or progress value.
class CReqBegin : public Vaskel::Port::CFieldMsg<CReqBegin> {
public:
    static constexpr uint32_t kId = 0;
    using CFieldMsg::CFieldMsg;

    void Fields(auto&) {}
};

// CAckBegin: answers CReqBegin; status 0 is success.
class CAckBegin : public Vaskel::Port::CFieldMsg<CAckBegin> {
public:
    static constexpr uint32_t kId = 1;
    using CFieldMsg::CFieldMsg;

    void Fields(auto& walk) { walk(status, 32); }

    uint32_t status = 1;
};

// CReqEnd: closes the display after the last text or progress value.
class CReqEnd : public Vaskel::Port::CFieldMsg<CReqEnd> {
public:
    static constexpr uint32_t kId = 2;
    using CFieldMsg::CFieldMsg;

    void Fields(auto&) {}
};

// CAckEnd: answers CReqEnd; status 0 is success.
class CAckEnd : public Vaskel::Port::CFieldMsg<CAckEnd> {
public:
    static constexpr uint32_t kId = 3;
    using CFieldMsg::CFieldMsg;

    void Fields(auto& walk) { walk(status, 32); }

    uint32_t status = 1;
};

// CQryInfo: asks which display elements the instrument offers.
class CQryInfo : public Vaskel::Port::CFieldMsg<CQryInfo> {
public:
    static constexpr uint32_t kId = 4;
    using CFieldMsg::CFieldMsg;

    void Fields(auto&) {}
};

// CRpyInfo: answers CQryInfo with a status and up to eight display elements.
class CRpyInfo : public Vaskel::Port::CFieldMsg<CRpyInfo> {
public:
    static constexpr uint32_t kId = 5;
    using CFieldMsg::CFieldMsg;

    void Fields(auto& walk)
    {
        walk(status, 32);
        // A reply has room for eight elements (kMaxInfoEntries). A count above that goes out as
        // stored, with the first eight entries, and is read as 8.
        walk.List(count, 8, entries, Vaskel::Port::ECountRule::kRoomAtMost);
    }

    uint32_t status = 1;
    uint32_t count = 0;
    CInfoEntries entries{};
};

// CReqText: shows a text on one display element.
class CReqText : public Vaskel::Port::CFieldMsg<CReqText> {
public:
    static constexpr uint32_t kId = 6;
    using CFieldMsg::CFieldMsg;

    void Fields(auto& walk)
    {
        walk(element, 8);
        walk(attrA, 8);
        walk(attrB, 8);
        // A counted text goes out with at most 33 characters (kMaxStringLength), but a received
        // one is kept in kTextCapacity bytes with its terminating zero: 32 characters, the rest
        // stepped over. A text of 33 arrives one character short.
        walk.Text(text, kTextCapacity - 1);
    }

    uint8_t element = 0;
    uint8_t attrA = 0;
    uint8_t attrB = 0;
    std::string text;
};

// CReqProgress: shows a percentage (0 ... 100) on one display element.
class CReqProgress : public Vaskel::Port::CFieldMsg<CReqProgress> {
public:
    static constexpr uint32_t kId = 7;
    using CFieldMsg::CFieldMsg;

    void Fields(auto& walk)
    {
        walk(element, 8);
        walk(mode, 8);
        walk(attrB, 8);
        walk(value, 8);
    }

    uint8_t element = 0;
    uint8_t mode = 0;
    uint8_t attrB = 0;
    uint8_t value = 0;
};

} // namespace Vaskel::Protocol::UI
