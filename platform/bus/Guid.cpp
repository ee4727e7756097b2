/*
 * Converts a GUID between its sixteen bytes and its text of 36 characters. Both directions walk
 * the text positions, treating the four dash positions apart and taking two hexadecimal digits for
 * each byte, in the order the bytes are stored. Parse accepts digits of either case, while
 * ToString writes lower case.
 */
#include "platform/bus/Guid.h"

#include <cstdio>

namespace Platform {

namespace {

// Positions of the dashes in the canonical text, and its length.
constexpr size_t kDashes[] = {8, 13, 18, 23};
constexpr size_t kTextLength = 36;

int HexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

std::string CGuid::ToString() const
{
    std::string text;
    size_t byte = 0;
    for (size_t pos = 0; pos < kTextLength; ++pos) {
        if (pos == kDashes[0] || pos == kDashes[1] || pos == kDashes[2] || pos == kDashes[3]) {
            text += '-';
            continue;
        }
        // Two digits and the terminating zero that snprintf adds.
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", bytes[byte++]);
        text += digits;
        // A byte fills two positions: this step takes the second digit, the loop's own step the
        // first.
        ++pos;
    }
    return text;
}

std::optional<CGuid> CGuid::Parse(std::string_view text)
{
    if (text.size() != kTextLength) {
        return std::nullopt;
    }
    CGuid guid;
    size_t byte = 0;
    for (size_t pos = 0; pos < kTextLength;) {
        if (pos == kDashes[0] || pos == kDashes[1] || pos == kDashes[2] || pos == kDashes[3]) {
            if (text[pos] != '-') {
                return std::nullopt;
            }
            ++pos;
            continue;
        }
        // Each group has an even number of digits, so pos + 1 never meets a dash position, and the
        // last pair is 34 and 35.
        const int high = HexValue(text[pos]);
        const int low = HexValue(text[pos + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        // 36 characters less 4 dashes make 16 pairs, which fill the array exactly.
        guid.bytes[byte++] = static_cast<uint8_t>(high << 4 | low);
        pos += 2;
    }
    return guid;
}

} // namespace Platform
