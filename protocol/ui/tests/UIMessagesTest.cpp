#include <gtest/gtest.h>

#include "RecordingUI.h"
#include "UICases.h"

using namespace Vaskel::Port;
using namespace Vaskel::Protocol::UI;
using namespace Arc4Testing;

class UIMessage : public testing::TestWithParam<CMessageCase> {};

// Each message goes out under protocol 6, version 1 and its own id with exactly its payload;
// received back, it reaches the handler for that id, is read through its CRC, and what the
// handler got encodes to the same frame again, or to the shorter one the reader keeps.
TEST_P(UIMessage, EncodesItsPayloadAndDecodesBack)
{
    const CMessageCase& c = GetParam();
    CTestPort port;
    CRecordingUI ui(&port);

    const Bytes frame = c.encode(ui);
    EXPECT_EQ(frame, BuildFrame(kProtocolUI, kUIVersion, c.id, Hex(c.payload)));

    EXPECT_EQ(port.Deliver(frame), kPortOk);
    ASSERT_EQ(ui.calls.size(), 1u);
    EXPECT_EQ(ui.calls[0].id, c.id);
    EXPECT_EQ(ui.calls[0].frame, BuildFrame(kProtocolUI, kUIVersion, c.id, Hex(c.readBack.value_or(c.payload))));
    EXPECT_EQ(ui.consumed, frame.size());
}

INSTANTIATE_TEST_SUITE_P(AllMessages, UIMessage, testing::ValuesIn(UICases()),
                         [](const testing::TestParamInfo<CMessageCase>& info) { return info.param.name; });

// Frames that hold more than their fields, as the instrument or the host might send them: the
// decoder keeps what its fields allow and reads the two bytes after them as the CRC.
TEST(UIDecode, FramesLongerThanTheirFieldsAreReadUpToTheFields)
{
    struct Case {
        const char* what;
        uint32_t id;
        Bytes payload;
        Bytes kept;
        uint32_t unread; // payload bytes beyond the message's fields
    };
    const Case cases[] = {
        {"status and one byte more", CAckEnd::kId, Hex("00 00 00 02 FF"), Hex("00 00 00 02"), 1},
        {"text of 40 keeps 32", CReqText::kId, TextPayload(40, kLongText), TextPayload(32, kLongText.substr(0, 32)),
         0},
    };
    CTestPort port;
    CRecordingUI ui(&port);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui.calls.clear();
        const Bytes frame = BuildFrame(kProtocolUI, kUIVersion, c.id, c.payload);
        ASSERT_EQ(port.Deliver(frame), kPortOk);
        ASSERT_EQ(ui.calls.size(), 1u);
        EXPECT_EQ(ui.calls[0].id, c.id);
        EXPECT_EQ(PayloadOf(ui.calls[0].frame), c.kept);
        EXPECT_EQ(ui.consumed, frame.size() - c.unread);
    }
}

// The decoder fills the entries its count announces and leaves every other entry as constructed.
TEST(UIDecode, InfoReplyFillsOnlyTheEntriesItCounts)
{
    CTestPort port;
    CRecordingUI ui(&port);
    ASSERT_EQ(port.Deliver(BuildFrame(kProtocolUI, kUIVersion, CRpyInfo::kId, Hex("00 00 00 00 02  00 02 10  01 01 00"))),
              kPortOk);
    ASSERT_EQ(ui.calls.size(), 1u);
    EXPECT_EQ(ui.lastInfo.status, 0u);
    EXPECT_EQ(ui.lastInfo.count, 2u);
    CInfoEntries expected{};
    expected[0] = {0, 2, 16};
    expected[1] = {1, 1, 0};
    EXPECT_EQ(ui.lastInfo.entries, expected);
}
