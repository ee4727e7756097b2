#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "port/testing/TestPort.h"
#include "protocol/ui/UIBase.h"

using namespace Vaskel::Port;
using namespace Vaskel::Protocol::UI;
using namespace Arc4Testing;

namespace {

std::string Describe(const CReqBegin&) { return "ReqBegin"; }
std::string Describe(const CReqEnd&) { return "ReqEnd"; }
std::string Describe(const CQryInfo&) { return "QryInfo"; }
std::string Describe(const CAckBegin& m) { return "AckBegin " + std::to_string(m.status); }
std::string Describe(const CAckEnd& m) { return "AckEnd " + std::to_string(m.status); }

// All eight entries, so that an entry written beyond the count shows.
std::string Describe(const CRpyInfo& m)
{
    std::ostringstream out;
    out << "RpyInfo " << m.status << " " << m.count;
    for (const CInfoEntry& e : m.entries) {
        out << " (" << e.type << "," << e.attrA << "," << e.attrB << ")";
    }
    return out.str();
}

std::string Describe(const CReqText& m)
{
    return "ReqText " + std::to_string(m.element) + " " + std::to_string(m.attrA) + " " +
           std::to_string(m.attrB) + " '" + m.text + "'";
}

std::string Describe(const CReqProgress& m)
{
    return "ReqProgress " + std::to_string(m.element) + " " + std::to_string(m.mode) + " " +
           std::to_string(m.attrB) + " " + std::to_string(m.value);
}

// Records every message that reaches a handler, and how far the decoder read its frame.
class CRecordingUI : public CUIBase {
public:
    explicit CRecordingUI(CPortBase* port) : CUIBase(port) { port->RegisterProtocol(*this); }
    ~CRecordingUI() override { GetPort()->UnregisterProtocol(*this); }

    void OnMessage(CBitBuffer& buffer, const CMsgHeader& header) override
    {
        CUIBase::OnMessage(buffer, header);
        consumed = buffer.GetPos() / 8;
    }
    void OnReqProgress(const CReqProgress& m) override { log.push_back(Describe(m)); }
    void OnReqText(const CReqText& m) override { log.push_back(Describe(m)); }
    void OnQryInfo(const CQryInfo& m) override { log.push_back(Describe(m)); }
    void OnReqEnd(const CReqEnd& m) override { log.push_back(Describe(m)); }
    void OnReqBegin(const CReqBegin& m) override { log.push_back(Describe(m)); }
    void OnRpyInfo(const CRpyInfo& m) override { log.push_back(Describe(m)); }
    void OnAckEnd(const CAckEnd& m) override { log.push_back(Describe(m)); }
    void OnAckBegin(const CAckBegin& m) override { log.push_back(Describe(m)); }

    std::vector<std::string> log;
    uint32_t consumed = 0;
};

Bytes Encoded(CMsgBase& message)
{
    Bytes block(4096);
    CBitBuffer buffer(block.data(), static_cast<uint32_t>(block.size() * 8));
    const uint32_t length = message.Encode(buffer);
    EXPECT_FALSE(buffer.HasOverrun());
    block.resize(length);
    return block;
}

// An encoded message and the description of the fields it was filled with.
struct CEncoded {
    uint32_t id;
    Bytes frame;
    std::string fields;
};

template <class TMsg>
std::function<CEncoded(CUIBase&)> Make(std::function<void(TMsg&)> fill)
{
    return [fill](CUIBase& ui) {
        TMsg message(&ui);
        fill(message);
        return CEncoded{TMsg::kId, Encoded(message), Describe(message)};
    };
}

// The bytes a message's fields take, counts included; what a frame must hold to be handled.
uint64_t FieldBytes(uint32_t id, const Bytes& payload)
{
    switch (id) {
    case CAckBegin::kId:
    case CAckEnd::kId:
    case CReqProgress::kId:
        return 4;
    case CRpyInfo::kId:
        return payload.size() < 5 ? 5 : 5 + 3 * std::min<uint64_t>(payload[4], kMaxInfoEntries);
    case CReqText::kId:
        return payload.size() < 7 ? 7
                                  : 7 + (uint64_t{payload[3]} << 24 | uint64_t{payload[4]} << 16 |
                                         uint64_t{payload[5]} << 8 | payload[6]);
    default:
        return id <= kLastMsgId ? 0 : UINT64_MAX;
    }
}

const std::string k40 = "0123456789abcdefghijABCDEFGHIJ0123456789";

} // namespace

TEST(UIMessages, EncodeWritesTheWireBytes)
{
    struct Case {
        const char* name;
        std::function<CEncoded(CUIBase&)> make;
        std::string payload;
    };
    const Case cases[] = {
        {"begin", Make<CReqBegin>([](CReqBegin&) {}), ""},
        {"ack begin", Make<CAckBegin>([](CAckBegin& m) { m.status = 5; }), "00 00 00 05"},
        {"end", Make<CReqEnd>([](CReqEnd&) {}), ""},
        {"ack end, constructed status", Make<CAckEnd>([](CAckEnd&) {}), "00 00 00 01"},
        {"query", Make<CQryInfo>([](CQryInfo&) {}), ""},
        {"info, two elements",
         Make<CRpyInfo>([](CRpyInfo& m) {
             m.status = 0;
             m.count = 2;
             m.entries[0] = {0, 2, 16};
             m.entries[1] = {1, 1, 0};
         }),
         "00 00 00 00 02  00 02 10  01 01 00"},
        {"info, count 12 writes 8 entries",
         Make<CRpyInfo>([](CRpyInfo& m) {
             m.status = 0;
             m.count = 12;
             for (uint32_t i = 0; i < kMaxInfoEntries; ++i) {
                 m.entries[i] = {i, i + 0x10, i + 0x20};
             }
         }),
         "00 00 00 00 0C  00 10 20  01 11 21  02 12 22  03 13 23  04 14 24  05 15 25  06 16 26"
         "  07 17 27"},
        {"info, constructed", Make<CRpyInfo>([](CRpyInfo&) {}), "00 00 00 01 00"},
        {"text with trailing spaces",
         Make<CReqText>([](CReqText& m) { m.text = "Erasing...      "; }),
         "00 00 00  00 00 00 10  45 72 61 73 69 6E 67 2E 2E 2E 20 20 20 20 20 20"},
        {"text of 40 cut to 33",
         Make<CReqText>([](CReqText& m) {
             m.element = 1;
             m.attrA = 2;
             m.attrB = 3;
             m.text = k40;
         }),
         "01 02 03  00 00 00 21  30 31 32 33 34 35 36 37 38 39 61 62 63 64 65 66 67 68 69 6A"
         "  41 42 43 44 45 46 47 48 49 4A 30 31 32"},
        {"empty text", Make<CReqText>([](CReqText&) {}), "00 00 00  00 00 00 00"},
        {"progress 40",
         Make<CReqProgress>([](CReqProgress& m) {
             m.mode = 1;
             m.value = 40;
         }),
         "00 01 00 28"},
    };
    CTestPort port;
    CUIBase ui(&port);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CEncoded encoded = c.make(ui);
        EXPECT_EQ(encoded.frame, BuildFrame(kProtocolUI, kUIVersion, encoded.id, Hex(c.payload)));
    }
}

TEST(UIMessages, EveryMessageDecodesBackToItsFields)
{
    const std::function<CEncoded(CUIBase&)> cases[] = {
        Make<CReqBegin>([](CReqBegin&) {}),
        Make<CAckBegin>([](CAckBegin& m) { m.status = 0; }),
        Make<CAckBegin>([](CAckBegin& m) { m.status = 0xDEADBEEF; }),
        Make<CReqEnd>([](CReqEnd&) {}),
        Make<CAckEnd>([](CAckEnd& m) { m.status = 7; }),
        Make<CQryInfo>([](CQryInfo&) {}),
        Make<CRpyInfo>([](CRpyInfo& m) {
            m.status = 0;
            m.count = 2;
            m.entries[0] = {0, 2, 16};
            m.entries[1] = {1, 1, 0};
        }),
        Make<CRpyInfo>([](CRpyInfo& m) {
            m.status = 0x01020304;
            m.count = kMaxInfoEntries;
            for (uint32_t i = 0; i < kMaxInfoEntries; ++i) {
                m.entries[i] = {255 - i, i, 128 + i};
            }
        }),
        Make<CRpyInfo>([](CRpyInfo&) {}),
        Make<CReqText>([](CReqText& m) {
            m.element = 3;
            m.attrA = 4;
            m.attrB = 255;
            m.text = "Receiving...    ";
        }),
        Make<CReqText>([](CReqText& m) { m.text = k40.substr(0, 32); }),
        Make<CReqText>([](CReqText&) {}),
        Make<CReqProgress>([](CReqProgress& m) {
            m.element = 2;
            m.mode = 1;
            m.attrB = 9;
            m.value = 100;
        }),
    };
    CTestPort port;
    CRecordingUI ui(&port);
    for (const auto& make : cases) {
        const CEncoded encoded = make(ui);
        SCOPED_TRACE(encoded.fields);
        ui.log.clear();
        ASSERT_EQ(port.Deliver(encoded.frame), kPortOk);
        EXPECT_EQ(ui.log, std::vector<std::string>{encoded.fields});
        EXPECT_EQ(ui.consumed, encoded.frame.size());
    }
}

// Received frames, as the instrument or the host might send them: what reaches a handler, if
// anything. Dropped frames are those of another version or id, and those that do not hold all
// the fields they announce.
TEST(UIMessages, ReceivedFramesReachAHandlerOnlyWhenWhole)
{
    const std::string noEntries = " (0,0,0) (0,0,0) (0,0,0) (0,0,0) (0,0,0) (0,0,0)";
    std::string text40Hex;
    for (char c : k40) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X ", static_cast<unsigned char>(c));
        text40Hex += hex;
    }
    struct Case {
        const char* name;
        uint32_t version;
        uint32_t id;
        std::string payload;
        std::string handled; // empty: dropped
        uint32_t unread = 0;  // payload bytes beyond the message's fields
    };
    const Case cases[] = {
        {"version 1 accepted", 1, 1, "00 00 00 00", "AckBegin 0"},
        {"version 0", 0, 1, "00 00 00 00", ""},
        {"version 2", 2, 1, "00 00 00 00", ""},
        {"id 8", 1, 8, "", ""},
        {"id above 31 bits", 1, 0x80000000u, "", ""},
        {"status cut short", 1, 3, "00 00 00", ""},
        {"status missing", 1, 1, "", ""},
        {"longer payload than the fields", 1, 3, "00 00 00 02 FF", "AckEnd 2", 1},
        {"info count 12 read as 8",
         1, 5,
         "00 00 00 00 0C  00 10 20  01 11 21  02 12 22  03 13 23  04 14 24  05 15 25  06 16 26"
         "  07 17 27",
         "RpyInfo 0 8 (0,16,32) (1,17,33) (2,18,34) (3,19,35) (4,20,36) (5,21,37) (6,22,38) "
         "(7,23,39)"},
        {"info count promises 3 entries, holds 2", 1, 5, "00 00 00 00 03  00 02 10  01 01 00", ""},
        {"info count promises 1 entry, holds 2 bytes", 1, 5, "00 00 00 00 01  00 02", ""},
        {"info without count", 1, 5, "00 00 00 00", ""},
        {"info with two entries", 1, 5, "00 00 00 00 02  00 02 10  01 01 00",
         "RpyInfo 0 2 (0,2,16) (1,1,0)" + noEntries},
        {"text of 40 keeps 32", 1, 6, "00 00 00  00 00 00 28 " + text40Hex,
         "ReqText 0 0 0 '" + k40.substr(0, 32) + "'"},
        {"text count 40, 38 bytes held", 1, 6,
         "00 00 00  00 00 00 28 " + text40Hex.substr(0, 38 * 3), ""},
        {"text count 40, 32 bytes held", 1, 6,
         "00 00 00  00 00 00 28 " + text40Hex.substr(0, 32 * 3), ""},
        {"text count 5, 4 bytes held", 1, 6, "00 00 00  00 00 00 05  41 42 43 44", ""},
        {"text count near 2^32", 1, 6, "00 00 00  FF FF FF FE  41 42", ""},
        {"text without count", 1, 6, "00 00 00", ""},
        {"progress cut short", 1, 7, "00 01 00", ""},
    };
    CTestPort port;
    CRecordingUI ui(&port);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.log.clear();
        const Bytes frame = BuildFrame(kProtocolUI, c.version, c.id, Hex(c.payload));
        ASSERT_EQ(port.Deliver(frame), kPortOk);
        if (c.handled.empty()) {
            EXPECT_EQ(ui.log, std::vector<std::string>{});
        } else {
            EXPECT_EQ(ui.log, std::vector<std::string>{c.handled});
            EXPECT_EQ(ui.consumed, frame.size() - c.unread) << "the trailer must be read at the CRC";
        }
    }
}

// Random payloads inside valid frames, every id: a handler sees a message exactly when the frame
// holds all the fields its counts announce, and the sanitizer run shows nothing is read outside.
TEST(UIMessages, RandomPayloadsReachAHandlerExactlyWhenWhole)
{
    std::mt19937 random(20240611);
    CTestPort port;
    CRecordingUI ui(&port);
    int handled = 0;
    int dropped = 0;
    for (int i = 0; i < 20000; ++i) {
        const uint32_t id = random() % (kLastMsgId + 2);
        Bytes payload(random() % 48);
        for (uint8_t& byte : payload) {
            byte = static_cast<uint8_t>(random());
        }
        // Small counts half of the time, so that whole messages come up as well as lying ones.
        if (id == CRpyInfo::kId && payload.size() > 4 && random() % 2) {
            payload[4] = static_cast<uint8_t>(random() % 12);
        }
        if (id == CReqText::kId && payload.size() > 6 && random() % 2) {
            payload[3] = payload[4] = payload[5] = 0;
            payload[6] = static_cast<uint8_t>(random() % 48);
        }
        ui.log.clear();
        ASSERT_EQ(port.Deliver(BuildFrame(kProtocolUI, kUIVersion, id, payload)), kPortOk);
        const bool whole = payload.size() >= FieldBytes(id, payload);
        ASSERT_EQ(ui.log.size(), whole ? 1u : 0u) << "id " << id << ", " << payload.size() << " bytes";
        (whole ? handled : dropped) += 1;
    }
    EXPECT_GT(handled, 2000);
    EXPECT_GT(dropped, 2000);
}
