/*
 * Lists control messages beside the payload bytes each one stands for: a name, the message id, the
 * payload in hex and a message object filled with matching values. The ids and bytes are written
 * out as literals instead of being taken from the message classes, so a changed id or field order
 * there disagrees with the table.
 */
#include "CtrlCases.h"

#include "RecordingCtrl.h"

namespace Arc4Testing {

using namespace Vaskel::Protocol::Ctrl;

// The table is built on the first call and kept until the program ends, so the returned reference
// stays valid between calls.
const std::vector<CMessageCase>& CtrlCases()
{
    static const std::vector<CMessageCase> cases = {
        {"QryVersion", 0, "", Filled<CQryVersion>()},
        {"RpyVersion", 1, "11 22 33 44 04 55 66 77 88 99 AA BB CC DD",
         Filled<CRpyVersion>([](CRpyVersion& m) {
             // Every byte of this payload differs from the others, so two swapped fields or a
             // reversed byte order would show.
             m.value1 = 0x11;
             m.value2 = 0x22;
             m.value3 = 0x3344;
             m.mode = 4;
             m.value5 = 0x55;
             m.value6 = 0x6677;
             m.value7 = 0x8899;
             m.value8 = 0xAABBCCDD;
         })},
        {"QryProtocol", 2, "", Filled<CQryProtocol>()},
        {"RpyProtocol", 3, "03 02 01 06 01 07 00",
         Filled<CRpyProtocol>([](CRpyProtocol& m) {
             // The order of setting does not matter, as the pairs go out by rising number. Version
             // 7 keeps its initial 0, hence the closing 07 00.
             m.supported[7] = m.supported[2] = m.supported[6] = true;
             m.versions[2] = m.versions[6] = 1;
         })},
        {"RpyProtocolTableEnds", 3, "02 00 12 0E 34",
         Filled<CRpyProtocol>([](CRpyProtocol& m) {
             m.supported[0] = m.supported[14] = true;
             m.versions[0] = 0x12;
             // Slot 14 travels as 0E, so the payload is the count 02, then 00 with 12, then 0E
             // with 34.
             m.versions[14] = 0x34;
             m.versions[5] = 0x56; // not supported, so not sent
         })},
        {"RpyProtocolNone", 3, "00", Filled<CRpyProtocol>()},
        {"ReqRebootUpdate", 4, "04", Filled<CReqReboot>([](CReqReboot& m) { m.mode = 4; })},
        {"ReqRebootHighBitDropped", 4, "04", Filled<CReqReboot>([](CReqReboot& m) { m.mode = 0x84; })},
        {"ReqBoot", 5, "08 00 12 34", Filled<CReqBoot>([](CReqBoot& m) { m.bootAddress = 0x08001234; })},
        {"QryVersionSpec", 6, "04", Filled<CQryVersionSpec>([](CQryVersionSpec& m) { m.kind = 4; })},
        {"RpyVersionSpec", 7, "00 01 23 45 67",
         Filled<CRpyVersionSpec>([](CRpyVersionSpec& m) {
             // Replaces the starting kind 3, so the first payload byte is 00.
             m.kind = 0;
             m.version = 0x0123;
             m.build = 0x4567;
         })},
        {"ReqSetSerial", 8, "DE AD BE EF", Filled<CReqSetSerial>([](CReqSetSerial& m) { m.serial = 0xDEADBEEF; })},
        {"AckSetSerial", 9, "07", Filled<CAckSetSerial>([](CAckSetSerial& m) { m.status = 7; })},
    };
    return cases;
}

} // namespace Arc4Testing
