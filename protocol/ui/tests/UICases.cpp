/*
 * Builds the table of UI messages that the encode, decode and truncation tests run through, and
 * raw text payloads whose count may disagree with their characters. Each case pairs a message,
 * filled by a lambda, with the hex payload it must encode to. Where writer and reader have
 * different limits, a second payload gives what the received message encodes to again. Fields that
 * a lambda leaves alone go out as constructed, so the table pins those defaults too.
 */
#include "UICases.h"

#include "RecordingUI.h"

namespace Arc4Testing {

using namespace Vaskel::Protocol::UI;

// The table is built on the first call and shared by every later one, so the returned reference
// stays valid between tests.
const std::vector<CMessageCase>& UICases()
{
    // Names become test name suffixes, so they must be unique and use only letters, digits and
    // underscores. A payload must end with its last field: the truncation test delivers every
    // shorter prefix and expects no handler call.
    static const std::vector<CMessageCase> cases = {
        {"ReqBegin", 0, "", Filled<CReqBegin>()},
        {"AckBeginRefused", 1, "00 00 00 05", Filled<CAckBegin>([](CAckBegin& m) { m.status = 5; })},
        {"AckBeginAccepted", 1, "00 00 00 00", Filled<CAckBegin>([](CAckBegin& m) { m.status = 0; })},
        {"AckBeginAllBits", 1, "DE AD BE EF", Filled<CAckBegin>([](CAckBegin& m) { m.status = 0xDEADBEEF; })},
        {"ReqEnd", 2, "", Filled<CReqEnd>()},
        {"AckEndConstructedStatus", 3, "00 00 00 01", Filled<CAckEnd>()},
        {"AckEnd", 3, "00 00 00 07", Filled<CAckEnd>([](CAckEnd& m) { m.status = 7; })},
        {"QryInfo", 4, "", Filled<CQryInfo>()},
        {"RpyInfoTwoElements", 5, "00 00 00 00 02  00 02 10  01 01 00",
         Filled<CRpyInfo>([](CRpyInfo& m) {
             m.status = 0;
             m.count = 2;
             m.entries[0] = {0, 2, 16};
             m.entries[1] = {1, 1, 0};
         })},
        {"RpyInfoEightElements", 5,
         "01 02 03 04 08  FF 00 80  FE 01 81  FD 02 82  FC 03 83  FB 04 84  FA 05 85  F9 06 86"
         "  F8 07 87",
         Filled<CRpyInfo>([](CRpyInfo& m) {
             // Four different bytes expose a wrong byte order, and the entry values expose swapped
             // fields or entries: i = 7 gives 248, 7, 135, sent as F8 07 87.
             m.status = 0x01020304;
             m.count = kMaxInfoEntries;
             for (uint32_t i = 0; i < kMaxInfoEntries; ++i) {
                 m.entries[i] = {255 - i, i, 128 + i};
             }
         })},
        // The count goes out as stored, but only eight entries follow it, and it is read as 8.
        {"RpyInfoCount12WritesEightEntries", 5,
         "00 00 00 00 0C  00 10 20  01 11 21  02 12 22  03 13 23  04 14 24  05 15 25  06 16 26"
         "  07 17 27",
         Filled<CRpyInfo>([](CRpyInfo& m) {
             m.status = 0;
             // The frame still counts as whole, since the reader needs only 5 + 3 * 8 = 29 payload
             // bytes, not the 41 that 12 entries would take.
             m.count = 12;
             for (uint32_t i = 0; i < kMaxInfoEntries; ++i) {
                 m.entries[i] = {i, i + 0x10, i + 0x20};
             }
         }),
         "00 00 00 00 08  00 10 20  01 11 21  02 12 22  03 13 23  04 14 24  05 15 25  06 16 26"
         "  07 17 27"},
        {"RpyInfoConstructed", 5, "00 00 00 01 00", Filled<CRpyInfo>()},
        {"ReqTextTrailingSpaces", 6, "00 00 00  00 00 00 10  45 72 61 73 69 6E 67 2E 2E 2E 20 20 20 20 20 20",
         Filled<CReqText>([](CReqText& m) { m.text = "Erasing...      "; })},
        {"ReqTextAllAttributes", 6, "03 04 FF  00 00 00 10  52 65 63 65 69 76 69 6E 67 2E 2E 2E 20 20 20 20",
         Filled<CReqText>([](CReqText& m) {
             m.element = 3;
             m.attrA = 4;
             m.attrB = 255;
             // Twelve visible characters and four spaces make the count 16, sent as 00 00 00 10;
             // trimming would change both count and text.
             m.text = "Receiving...    ";
         })},
        {"ReqTextOf32KeptWhole", 6,
         "00 00 00  00 00 00 20  30 31 32 33 34 35 36 37 38 39 61 62 63 64 65 66 67 68 69 6A"
         "  41 42 43 44 45 46 47 48 49 4A 30 31",
         Filled<CReqText>([](CReqText& m) { m.text = kLongText.substr(0, 32); })},
        // Thirty-three characters go out, thirty-two are kept.
        {"ReqTextOf40CutTo33", 6,
         "01 02 03  00 00 00 21  30 31 32 33 34 35 36 37 38 39 61 62 63 64 65 66 67 68 69 6A"
         "  41 42 43 44 45 46 47 48 49 4A 30 31 32",
         Filled<CReqText>([](CReqText& m) {
             m.element = 1;
             m.attrA = 2;
             m.attrB = 3;
             // The count sent is the cut length, 0x21, not the 40 characters stored here.
             m.text = kLongText;
         }),
         "01 02 03  00 00 00 20  30 31 32 33 34 35 36 37 38 39 61 62 63 64 65 66 67 68 69 6A"
         "  41 42 43 44 45 46 47 48 49 4A 30 31"},
        {"ReqTextEmpty", 6, "00 00 00  00 00 00 00", Filled<CReqText>()},
        {"ReqProgress40", 7, "00 01 00 28",
         Filled<CReqProgress>([](CReqProgress& m) {
             m.mode = 1;
             m.value = 40;
         })},
        {"ReqProgressAllFields", 7, "02 01 09 64",
         Filled<CReqProgress>([](CReqProgress& m) {
             // Four different values pin the byte order element, mode, attrB, value.
             m.element = 2;
             m.mode = 1;
             m.attrB = 9;
             m.value = 100;
         })},
    };
    return cases;
}

Bytes TextPayload(uint32_t count, const std::string& characters)
{
    // The count goes out high byte first and is never checked against the characters: 40 with 38
    // characters gives 00 00 00 28 and a payload of 45 bytes, two short of its promise.
    Bytes payload = {0, 0, 0, static_cast<uint8_t>(count >> 24), static_cast<uint8_t>(count >> 16),
                     static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count)};
    payload.insert(payload.end(), characters.begin(), characters.end());
    return payload;
}

} // namespace Arc4Testing
