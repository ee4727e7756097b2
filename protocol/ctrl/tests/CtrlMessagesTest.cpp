#include <gtest/gtest.h>

#include "CtrlCases.h"
#include "RecordingCtrl.h"

using namespace Vaskel::Port;
using namespace Vaskel::Protocol::Ctrl;
using namespace Arc4Testing;

class CtrlMessage : public testing::TestWithParam<CMessageCase> {};

// Each message goes out under protocol 7, version 0 and its own id with exactly its payload;
// received back, it reaches the handler for that id, and what the handler got encodes to the
// same frame again.
TEST_P(CtrlMessage, EncodesItsPayloadAndDecodesBack)
{
    const CMessageCase& c = GetParam();
    CTestPort port;
    CRecordingCtrl control(&port);

    const Bytes frame = c.encode(control);
    EXPECT_EQ(frame, BuildFrame(kProtocolCtrl, CCtrlBase::kVersion, c.id, Hex(c.payload)));

    EXPECT_EQ(port.Deliver(frame), kPortOk);
    ASSERT_EQ(control.calls.size(), 1u);
    EXPECT_EQ(control.calls[0].id, c.id);
    EXPECT_EQ(control.calls[0].frame, frame);
}

INSTANTIATE_TEST_SUITE_P(AllMessages, CtrlMessage, testing::ValuesIn(CtrlCases()),
                         [](const testing::TestParamInfo<CMessageCase>& info) { return info.param.name; });

TEST(CtrlFrames, QueryAndRebootOnTheWire)
{
    CTestPort port;
    CRecordingCtrl control(&port);
    CQryVersion query(&control);
    EXPECT_EQ(EncodeToBytes(query), Hex("00 00 00 12 00 00 00 07 00 00 00 00 00 00 00 00 47 D3"));
    CReqReboot reboot(&control);
    reboot.mode = CReqReboot::kModeUpdate;
    EXPECT_EQ(EncodeToBytes(reboot), Hex("00 00 00 13 00 00 00 07 00 00 00 00 00 00 00 04 04 1C 02"));
}

// Decoding a protocol reply sets exactly the listed numbers; a number beyond the table is read
// and skipped.
TEST(CtrlDecode, ProtocolReplySupportsExactlyTheListedNumbers)
{
    struct Case {
        const char* payload;
        std::vector<std::pair<uint32_t, int32_t>> supported;
    };
    const Case cases[] = {
        {"03 02 01 06 01 07 00", {{2, 1}, {6, 1}, {7, 0}}},
        {"02 14 05 02 01", {{2, 1}}},
        {"01 0F 01", {}},
        {"00", {}},
    };
    for (const Case& c : cases) {
        CTestPort port;
        CRecordingCtrl control(&port);
        ASSERT_EQ(port.Deliver(BuildFrame(7, 0, CRpyProtocol::kId, Hex(c.payload))), kPortOk);
        ASSERT_EQ(control.calls.size(), 1u) << c.payload;
        std::vector<std::pair<uint32_t, int32_t>> found;
        for (uint32_t number = 0; number < 32; ++number) {
            if (control.lastProtocol.IsSupported(number)) {
                found.emplace_back(number, control.lastProtocol.GetVersion(number));
            }
        }
        EXPECT_EQ(found, c.supported) << c.payload;
    }
}

TEST(CtrlDecode, VersionSpecReplyStartsWithoutAVersion)
{
    CTestPort port;
    CRecordingCtrl control(&port);
    const CRpyVersionSpec reply(&control);
    EXPECT_EQ(reply.kind, CRpyVersionSpec::kKindNone);
    EXPECT_EQ(reply.GetVersion(), 0xFFFF);
    EXPECT_EQ(reply.GetBuild(), 0xFFFF);
}
