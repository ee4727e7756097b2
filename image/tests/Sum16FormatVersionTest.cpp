#include <gtest/gtest.h>

#include "image/FormatVersion.h"
#include "image/Sum16.h"
#include "port/testing/TestPort.h"

using Arc4Testing::Hex;

namespace {

struct Sum16Case {
    const char* bytes;
    uint16_t initial;
    uint16_t expected;
};

TEST(Sum16, AddsBytesAsUnsignedModulo65536)
{
    const Sum16Case cases[] = {
        {"01 02 FF", 0x0000, 0x0102},
        {"", 0xBEEF, 0xBEEF},
        {"80", 0x0000, 0x0080},       // a byte is never taken as negative
        {"01", 0xFFFF, 0x0000},       // wraps at 16 bits
        {"FF FF", 0xFF00, 0x00FE},
    };
    for (const Sum16Case& c : cases) {
        const auto bytes = Hex(c.bytes);
        EXPECT_EQ(Sum16(bytes.data(), bytes.size(), c.initial), c.expected) << c.bytes;
    }
}

TEST(Sum16, RunsOfBytesWrapAsOneSum)
{
    // 300 bytes of FF sum to 76,500, which is 10,964 modulo 65536; summing in two runs, the
    // first result as the second's initial value, gives the same as one run.
    const std::vector<uint8_t> bytes(300, 0xFF);
    EXPECT_EQ(Sum16(bytes.data(), bytes.size(), 0), 10964);
    EXPECT_EQ(Sum16(bytes.data() + 100, 200, Sum16(bytes.data(), 100, 0)), 10964);
}

struct VersionCase {
    uint16_t version;
    uint16_t build;
    const char* text;
};

TEST(FormatVersion, EvenVersionsHideTheBuildOddOnesShowIt)
{
    const VersionCase cases[] = {
        {130, 804, "v1.30"},
        {131, 804, "v1.31, build 804"},
        {112, 54, "v1.12"},
        {100, 0, "v1.00"},
        {5, 1, "v0.05, build 1"},
        {0, 0, "v0.00"},
        {65535, 65535, "v655.35, build 65535"},
    };
    for (const VersionCase& c : cases) {
        EXPECT_EQ(FormatVersion(c.version, c.build), c.text) << c.version << " " << c.build;
    }
}

} // namespace
