// The instrument's description as a host reads it through the bus: the driver's answers, the
// device descriptor, the string descriptors asked for in two steps, and the vendor requests,
// each little-endian and cut to the length asked for; whatever it does not know is stalled.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/bus/BusFormat.h"
#include "sim/bus/tests/InstrumentOnBus.h"

using namespace Arc4Testing;
using namespace Platform::Bus;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr uint16_t kEnglishUS = 0x0409;

// Value and index stay 0. As 0 is also the interface's number, the same packet suits both
// recipients and only the request type tells them apart.
CSetupPacket Vendor(uint8_t request, uint16_t length, bool toInterface = false)
{
    return CSetupPacket{static_cast<uint8_t>(toInterface ? 0xC1 : 0xC0), request, 0, 0, length};
}

CSetupPacket Descriptor(uint8_t type, uint8_t index, uint16_t length, uint16_t language = 0)
{
    return CSetupPacket{0x80, 6, static_cast<uint16_t>(type << 8 | index), language, length};
}

class Description : public CInstrumentOnBus {
protected:
    // The string behind the index that a driver query gives: its length first, then all of it.
    std::string StringOf(CBusClient& host, uint32_t indexQuery)
    {
        // Each step that fails returns its own bracketed text, which no expected name equals, so
        // the failing comparison shows where the reading stopped.
        const auto index = host.Query(indexQuery);
        if (!index || index->status != 0 || index->data.size() != 1) {
            return "(no index)";
        }
        // Two bytes hold just the header, whose first byte is the whole descriptor's length: 16
        // for "Control", 2 + 2 x 7. The next request asks for exactly that many.
        const auto probe = host.Control(Descriptor(3, index->data[0], 2, kEnglishUS));
        if (!probe || probe->data.size() != 2 || probe->data[1] != 3) {
            return "(no length)";
        }
        const auto full = host.Control(Descriptor(3, index->data[0], probe->data[0], kEnglishUS));
        if (!full || full->data.size() != probe->data[0]) {
            return "(not the length told)";
        }
        std::string text;
        // Starts behind the header and takes the low byte of each pair; a nonzero high byte
        // becomes '?', so that a wrongly encoded character shows in the comparison.
        for (size_t i = 2; i + 1 < full->data.size(); i += 2) {
            text += full->data[i + 1] == 0 ? static_cast<char>(full->data[i]) : '?';
        }
        return text;
    }
};

} // namespace

TEST_F(Description, DriverAndStrings)
{
    config.productName = "Zenthe Arc 4 Test";
    StartInstrument();
    auto host = OpenHost();
    const auto name = host->Query(Platform::kIoctlDriverName);
    ASSERT_TRUE(name);
    EXPECT_EQ(std::string(name->data.begin(), name->data.end()), "QuarnelUSB2");
    const auto number = host->Query(Platform::kIoctlInterfaceNumber);
    ASSERT_TRUE(number);
    EXPECT_EQ(number->data, (Bytes{0, 0}));

    EXPECT_EQ(StringOf(*host, Platform::kIoctlManufacturerIndex), "Quarnel Audio");
    EXPECT_EQ(StringOf(*host, Platform::kIoctlProductIndex), "Zenthe Arc 4 Test");
    EXPECT_EQ(StringOf(*host, Platform::kIoctlInterfaceIndex), "Control");
    // The expected text is the fixture's settings.unique, so this also checks that it reaches the
    // host as the serial string.
    EXPECT_EQ(StringOf(*host, Platform::kIoctlExtraIndex), "arc4-test");

    // A code that the device does not know must still get an answer packet, with a nonzero status
    // and no data.
    const auto recordQuery = host->Query(Platform::kIoctlReadRecord);
    ASSERT_TRUE(recordQuery) << "the host's own queries are not the device's";
    EXPECT_NE(recordQuery->status, 0u);
    EXPECT_TRUE(recordQuery->data.empty());
}

TEST_F(Description, DescriptorAndVendorRequests)
{
    struct Case {
        const char* name;
        CSetupPacket setup;
        std::optional<Bytes> answer;  // nothing: stalled
    };
    // The bytes within each value differ, so a swapped order or a lost byte shows.
    config.osVersion = 0x0183;
    config.osBuild = 0x0386;
    config.maxMessageSize = 0x12345;
    config.productId = 0x0125;
    // The device descriptor is cut just after the product ID, yet its first byte still says 18.
    // The rows without an answer each spoil one thing, such as the request number, the recipient,
    // the value, the language or the string's index.
    const std::vector<Case> cases = {
        {"device descriptor, first 12 bytes", Descriptor(1, 0, 12),
         Bytes{18, 1, 0x00, 0x02, 0, 0, 0, 64, 0x5A, 0x1D, 0x25, 0x01}},
        {"maker's value 0", Vendor(0, 2), Bytes{0, 0}},
        {"maker's value 1", Vendor(1, 2), Bytes{0, 0}},
        {"firmware kind", Vendor(2, 2), Bytes{0, 0}},
        {"build kind", Vendor(3, 2), Bytes{0, 0}},
        {"OS version", Vendor(4, 2), Bytes{0x83, 0x01}},
        {"OS build", Vendor(5, 2), Bytes{0x86, 0x03}},
        {"largest message", Vendor(8, 4), Bytes{0x45, 0x23, 0x01, 0x00}},
        {"interface kind", Vendor(9, 2, true), Bytes{0, 0}},
        {"OS version, one byte asked", Vendor(4, 1), Bytes{0x83}},
        {"languages", Descriptor(3, 0, 255), Bytes{4, 3, 0x09, 0x04}},
        {"an unknown vendor request", Vendor(7, 2), std::nullopt},
        {"the interface's request to the device", Vendor(9, 2), std::nullopt},
        {"a device's request to the interface", Vendor(4, 2, true), std::nullopt},
        {"a vendor request to another interface", CSetupPacket{0xC1, 9, 0, 1, 2}, std::nullopt},
        {"a vendor request with a value", CSetupPacket{0xC0, 4, 1, 0, 2}, std::nullopt},
        {"a configuration descriptor", Descriptor(2, 0, 9), std::nullopt},
        {"a string of another language", Descriptor(3, 1, 255, 0x0407), std::nullopt},
        {"a string that does not exist", Descriptor(3, 9, 255, kEnglishUS), std::nullopt},
        {"another standard request", CSetupPacket{0x80, 0, 0, 0, 2}, std::nullopt},
    };
    StartInstrument();
    auto host = OpenHost();
    for (const Case& c : cases) {
        const auto answer = host->Control(c.setup);
        // A stall is an answer too, with a nonzero status; an empty optional means that the reply
        // was late, lost or mismatched, and ends the test.
        ASSERT_TRUE(answer) << c.name;
        if (c.answer) {
            EXPECT_EQ(answer->status, 0u) << c.name;
            EXPECT_EQ(answer->data, *c.answer) << c.name;
        } else {
            EXPECT_NE(answer->status, 0u) << c.name;
            EXPECT_TRUE(answer->data.empty()) << c.name;
        }
    }
    // More is asked for than there is: the answer must stop at 18 bytes and not be padded to 64.
    const auto whole = host->Control(Descriptor(1, 0, 64));
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->data.size(), 18u);
    const auto text = host->Control(Vendor(6, 255, true));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->status, 0u);
    EXPECT_FALSE(text->data.empty());
}

TEST_F(Description, UpdateModeLegacyDriverAndNoLargestMessage)
{
    config.updateMode = true;
    config.faults.noMaxMessageSize = true;
    settings.legacyDriver = true;
    StartInstrument();
    auto host = OpenHost();
    const auto name = host->Query(Platform::kIoctlDriverName);
    ASSERT_TRUE(name);
    // With position 0, rfind can match only at the start, so this tests for a prefix and leaves
    // the rest of the name open.
    EXPECT_EQ(std::string(name->data.begin(), name->data.end()).rfind("QUARNUSB", 0), 0u);
    const auto kind = host->Control(Vendor(2, 2));
    ASSERT_TRUE(kind);
    // Update mode shows in the firmware kind: 4 here, where the test above, without it, expects 0.
    EXPECT_EQ(kind->data, (Bytes{4, 0}));
    const auto largest = host->Control(Vendor(8, 4));
    ASSERT_TRUE(largest);
    // The missing size is not a stall: the host reads four zero bytes, the value 0.
    EXPECT_EQ(largest->data, (Bytes{0, 0, 0, 0}));
}
