// USB's packet rules at the emulated device's bulk endpoints, URB by URB, as the kernel's usbfs
// completes them: an answer ends with a short or a zero-length packet, a read split into URBs of
// 16 KiB stops at that packet and the rest of its URBs are cancelled, a packet that does not fit
// overruns its URB; a write ends with a short URB, a zero-length one or one that asks for the
// zero-length packet after it.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>

#include "platform/bus/UsbIds.h"
#include "sim/usbfs/testing/UsbfsDevice.h"

using namespace Arc4Testing;
namespace Usb = Platform::Usb;

namespace {

constexpr uint32_t kShortNotOk = USBDEVFS_URB_SHORT_NOT_OK;
constexpr uint32_t kContinuation = USBDEVFS_URB_BULK_CONTINUATION;
constexpr uint32_t kZeroPacket = USBDEVFS_URB_ZERO_PACKET;

struct CUrbShape {
    int32_t length;
    uint32_t flags;
};

struct CDone {
    int32_t status;
    int32_t actual;
    bool operator==(const CDone&) const = default;
};

std::ostream& operator<<(std::ostream& out, const CDone& done)
{
    return out << "{" << done.status << ", " << done.actual << "}";
}

// A device with one handle that holds the interface; its frames are kept.
struct CBench {
    CBench()
        : device(CUsbfsDevice::CHooks{[this](std::vector<uint8_t> frame) { frames.push_back(std::move(frame)); },
                                      nullptr, nullptr, nullptr})
    {
        handle = device.Open();
        device.Claim(handle, Usb::kInterfaceNumber);
    }

    // Submits one host transfer's URBs on the endpoint, each with its bytes when it sends.
    void Submit(uint8_t endpoint, const std::vector<CUrbShape>& urbs)
    {
        for (const CUrbShape& shape : urbs) {
            CUsbfsUrb urb{++tokens, USBDEVFS_URB_TYPE_BULK, endpoint, shape.flags, shape.length, {}};
            if (endpoint == Usb::kEndpointBulkOut) {
                urb.data.assign(static_cast<size_t>(shape.length), static_cast<uint8_t>(tokens));
            }
            EXPECT_EQ(device.Submit(handle, urb), 0);
        }
    }
    std::vector<CDone> Reaped()
    {
        std::vector<CDone> done;
        int error = 0;
        while (const auto completion = device.Reap(handle, &error)) {
            done.push_back({completion->status, completion->actualLength});
        }
        return done;
    }

    std::vector<std::vector<uint8_t>> frames;
    CUsbfsDevice device;
    CUsbfsDevice::Handle handle = 0;
    uint64_t tokens = 0;
};

// The URBs of a 48 KiB read as libusb splits it without scatter-gather, and as one URB with it.
const std::vector<CUrbShape> kSplitRead = {
    {16384, kShortNotOk}, {16384, kShortNotOk | kContinuation}, {16384, kContinuation}};
const std::vector<CUrbShape> kWholeRead = {{49152, 0}};

} // namespace

TEST(UsbfsPacketRules, AnswersIntoReads)
{
    struct Case {
        const char* name;
        size_t answer;
        bool babble;
        // One host transfer each, in turn; the answer comes while the first is out.
        std::vector<std::vector<CUrbShape>> reads;
        std::vector<CDone> done;
    };
    const std::vector<Case> cases = {
        {"short answer, one URB", 30, false, {kWholeRead}, {{0, 30}}},
        {"short answer, split read: the rest cancelled", 30, false, {kSplitRead},
         {{-EREMOTEIO, 30}, {-ECONNRESET, 0}, {-ECONNRESET, 0}}},
        {"answer of whole packets: its zero-length packet ends the next URB", 16384, false, {kSplitRead},
         {{0, 16384}, {-EREMOTEIO, 0}, {-ECONNRESET, 0}}},
        {"answer over two URBs", 20000, false, {kSplitRead}, {{0, 16384}, {-EREMOTEIO, 3616}, {-ECONNRESET, 0}}},
        {"answer that fills the read: the zero-length packet goes to the next read", 16384, false,
         {{{16384, 0}}, {{512, 0}}}, {{0, 16384}, {0, 0}}},
        {"answer of whole packets into a longer URB", 1024, false, {kWholeRead}, {{0, 1024}}},
        {"a packet that does not fit", 200, false, {{{100, 0}}}, {{-EOVERFLOW, 100}}},
        {"babble into a split read", 30, true, {kSplitRead}, {{0, 16384}, {0, 16384}, {-EOVERFLOW, 16384}}},
        {"babble into one URB", 30, true, {kWholeRead}, {{-EOVERFLOW, 49152}}},
    };
    for (const Case& c : cases) {
        CBench bench;
        std::vector<CDone> done;
        for (const std::vector<CUrbShape>& read : c.reads) {
            bench.Submit(Usb::kEndpointBulkIn, read);
            if (&read == &c.reads.front()) {
                bench.device.SendFrame(std::vector<uint8_t>(c.answer, 0xA5), c.babble);
            }
            const std::vector<CDone> reaped = bench.Reaped();
            done.insert(done.end(), reaped.begin(), reaped.end());
        }
        EXPECT_EQ(done, c.done) << c.name;
    }
}

TEST(UsbfsPacketRules, WritesIntoFrames)
{
    struct Case {
        const char* name;
        std::vector<std::vector<CUrbShape>> writes;
        std::vector<size_t> frames;  // the lengths of the frames the device took
    };
    const std::vector<Case> cases = {
        {"one short URB", {{{100, 0}}}, {100}},
        {"split write", {{{16384, 0}, {100, kContinuation}}}, {16484}},
        {"whole packets with the zero-length packet asked for", {{{1024, kZeroPacket}}}, {1024}},
        {"whole packets, then a zero-length URB", {{{1024, 0}}, {{0, 0}}}, {1024}},
        {"whole packets and nothing to end them: the next write continues it", {{{1024, 0}}, {{10, 0}}}, {1034}},
        {"longer than the largest transfer: dropped, and the next taken",
         {{{16384, 0}, {16384, kContinuation}, {16384, kContinuation}, {513, kContinuation}}, {{10, 0}}}, {10}},
    };
    for (const Case& c : cases) {
        CBench bench;
        for (const std::vector<CUrbShape>& write : c.writes) {
            bench.Submit(Usb::kEndpointBulkOut, write);
        }
        std::vector<size_t> lengths;
        for (const std::vector<uint8_t>& frame : bench.frames) {
            lengths.push_back(frame.size());
        }
        EXPECT_EQ(lengths, c.frames) << c.name;
        for (const CDone& done : bench.Reaped()) {
            EXPECT_EQ(done.status, 0) << c.name;
        }
    }
}

// After a split read ends early, its endpoint refuses the read's leftover continuation URBs until
// a new read begins; a device that left fails what was under way and refuses the rest.
TEST(UsbfsPacketRules, ContinuationAndLeaving)
{
    CBench bench;
    bench.device.SendFrame(std::vector<uint8_t>(30, 1), false);
    bench.Submit(Usb::kEndpointBulkIn, {kSplitRead[0]});
    CUsbfsUrb late{100, USBDEVFS_URB_TYPE_BULK, Usb::kEndpointBulkIn, kContinuation, 16384, {}};
    EXPECT_EQ(bench.device.Submit(bench.handle, late), EREMOTEIO);
    bench.Submit(Usb::kEndpointBulkIn, kWholeRead);

    bench.device.Disconnect();
    EXPECT_EQ(bench.Reaped(), (std::vector<CDone>{{-EREMOTEIO, 30}, {-ESHUTDOWN, 0}}));
    int error = 0;
    EXPECT_FALSE(bench.device.Reap(bench.handle, &error));
    EXPECT_EQ(error, ENODEV);
    EXPECT_EQ(bench.device.Submit(bench.handle, CUsbfsUrb{101, USBDEVFS_URB_TYPE_BULK, Usb::kEndpointBulkIn, 0, 512, {}}),
              ENODEV);
    EXPECT_EQ(bench.device.Claim(bench.handle, Usb::kInterfaceNumber), ENODEV);
}
