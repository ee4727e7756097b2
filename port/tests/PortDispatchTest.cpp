/*
 * Checks how a port hands frames and notices to the protocols in its slots. Recorders write a
 * number for each call into one list per test, so a single comparison covers who was called, for
 * what and in which order. The tests go from a port with only placeholders, through registering,
 * replacing and unregistering, to the header record kept from the last valid frame and the sending
 * side.
 */
#include <gtest/gtest.h>

#include <vector>

#include "port/ProtocolDummy.h"
#include "port/testing/TestPort.h"

using namespace Vaskel::Port;
using namespace Arc4Testing;

namespace {

// Records, in one shared list, which protocol saw which notice.
class CNoticeRecorder : public CProtocolBase {
public:
    CNoticeRecorder(CPortBase* port, uint32_t number, std::vector<uint32_t>& log)
        : CProtocolBase(port, 0), number_(number), log_(log)
    {
    }
    // Each entry packs the kind of notice and the protocol into one number: 107 is a message for
    // 7, 202 a connect for 2, and 2007 error 2 heard by 7.
    void OnMessage(CBitBuffer&, const CMsgHeader&) override { log_.push_back(100 + number_); }
    void OnConnect() override { log_.push_back(200 + number_); }
    void OnDisconnect() override { log_.push_back(300 + number_); }
    void OnError(const CPortError& error) override { log_.push_back(1000 * error.code + number_); }
    uint32_t GetProtocolNumber() const override { return number_; }

private:
    uint32_t number_;
    // A reference, so that recorders can share a list and the order between them shows; the list
    // has to outlive them.
    std::vector<uint32_t>& log_;
};

} // namespace

TEST(PortDispatch, NewPortHoldsOnlyThePlaceholder)
{
    CTestPort port;
    // An unused slot holds this one shared object. It takes notices and frames for whichever slot
    // it fills, although its own number is 0, and sends nothing in reply.
    CProtocolDummy& dummy = CProtocolDummy::Instance();
    EXPECT_TRUE(port.IsRegistered(dummy));
    EXPECT_EQ(dummy.GetProtocolNumber(), 0u);
    port.NotifyConnect();
    port.NotifyDisconnect();
    port.NotifyError(CPortError{2, 0});
    for (uint32_t number = 0; number < kProtocolSlots; ++number) {
        EXPECT_EQ(port.Deliver(BuildFrame(number, 0, 0, {})), kPortOk);
    }
    EXPECT_TRUE(port.sent.empty());
}

TEST(PortDispatch, NoticesReachRegisteredProtocolsInAscendingOrder)
{
    std::vector<uint32_t> log;
    CTestPort port;
    // They are registered as 7, 2, 6. Going by registration order the log would begin 207, 202,
    // 206; going by slot it begins 202, 206, 207.
    CNoticeRecorder control(&port, 7, log), transfer(&port, 2, log), display(&port, 6, log);
    for (CProtocolBase* protocol : {static_cast<CProtocolBase*>(&control), static_cast<CProtocolBase*>(&transfer),
                                    static_cast<CProtocolBase*>(&display)}) {
        port.RegisterProtocol(*protocol);
    }
    port.NotifyConnect();
    port.NotifyError(CPortError{2, 0});
    port.NotifyDisconnect();
    EXPECT_EQ(log, (std::vector<uint32_t>{202, 206, 207, 2002, 2006, 2007, 302, 306, 307}));
}

TEST(PortDispatch, RegisterReplacesAndUnregisterRestoresThePlaceholder)
{
    std::vector<uint32_t> log;
    CTestPort port;
    CNoticeRecorder first(&port, 7, log), second(&port, 7, log), outside(&port, 15, log);
    EXPECT_EQ(port.RegisterProtocol(first), 7u);
    EXPECT_TRUE(port.IsRegistered(first));
    port.Deliver(BuildFrame(7, 0, 0, {}));
    EXPECT_EQ(port.RegisterProtocol(second), 7u);
    EXPECT_FALSE(port.IsRegistered(first));
    // Unregistering goes by number, not by object: first has already been replaced, yet this call
    // clears slot 7 and second goes with it. The next frame therefore meets the placeholder, and
    // the log keeps just the 107 that first wrote.
    EXPECT_EQ(port.UnregisterProtocol(first), 7u);
    EXPECT_FALSE(port.IsRegistered(second));
    port.Deliver(BuildFrame(7, 0, 0, {}));
    EXPECT_EQ(log, std::vector<uint32_t>{107});

    // A number outside the table is never stored.
    EXPECT_EQ(port.RegisterProtocol(outside), 15u);
    EXPECT_FALSE(port.IsRegistered(outside));
    // Had 15 been stored, this would add 215 to the log.
    port.NotifyConnect();
    EXPECT_EQ(log, std::vector<uint32_t>{107});
}

TEST(PortDispatch, DecodeHeaderCopiesTheLastValidFrame)
{
    std::vector<uint32_t> log;
    CTestPort port;
    CNoticeRecorder control(&port, 7, log);
    port.RegisterProtocol(control);
    port.Deliver(BuildFrame(7, 1, 3, Hex("AA BB")));
    CBitBuffer unused;
    // A null header is accepted. Neither the empty buffer nor the id argument is the source of the
    // values: the record says id 3 although 0 is passed here.
    control.DecodeHeader(unused, 0, nullptr);
    CMsgHeader header;
    control.DecodeHeader(unused, 0, &header);
    EXPECT_EQ(header.protocol, 7u);
    EXPECT_EQ(header.version, 1u);
    EXPECT_EQ(header.msgId, 3u);
    EXPECT_EQ(header.payloadLength, 2u);
}

// A frame that did not fit its block never reaches the port's writer; every protocol hears that
// the send failed.
TEST(PortDispatch, OverrunFrameIsNotSent)
{
    std::vector<uint32_t> log;
    CTestPort port;
    CNoticeRecorder control(&port, 7, log), transfer(&port, 2, log);
    port.RegisterProtocol(control);
    port.RegisterProtocol(transfer);

    // The frame needs 16 + 4 + 2 = 22 bytes, so header and payload fill these 20 exactly and it is
    // the CRC that overruns.
    uint8_t block[20] = {};
    CBitBuffer buffer(block, sizeof block * 8);
    control.EncodeHeader(buffer, 3);
    buffer.WriteU32(0x01020304);
    control.FinishFrame(buffer);
    ASSERT_TRUE(buffer.HasOverrun());
    EXPECT_EQ(control.Send(buffer), -1);
    EXPECT_TRUE(port.sent.empty());
    // The failure goes to the registered protocols in slot order, not just to the sender, so 2
    // hears it before 7.
    EXPECT_EQ(log, (std::vector<uint32_t>{1000 * kPortSendFailed + 2, 1000 * kPortSendFailed + 7}));

    // The same frame in a block that holds it goes out whole.
    uint8_t roomy[22] = {};
    // Init moves the buffer to the new block and also clears the overrun mark, without which Send
    // would refuse this frame too.
    buffer.Init(roomy, sizeof roomy * 8);
    control.EncodeHeader(buffer, 3);
    buffer.WriteU32(0x01020304);
    control.FinishFrame(buffer);
    EXPECT_EQ(control.Send(buffer), 0);
    ASSERT_EQ(port.sent.size(), 1u);
    EXPECT_EQ(port.sent[0], BuildFrame(7, 0, 3, Hex("01 02 03 04")));
}
