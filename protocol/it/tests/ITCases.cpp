/*
 * Holds the table of image-transfer messages, ids 0 to 19, that tests can run through one by one.
 * A row joins a name and an id to the expected payload in hex and to a function that fills in such
 * a message for a given protocol object. The hex is written out by hand, so a change in field
 * order, width or byte order shows up as a mismatch. Rows that share an id differ in how the
 * message is filled.
 */
#include "ITCases.h"

#include "RecordingIT.h"

namespace Arc4Testing {

using namespace Vaskel::Protocol::IT;

namespace {

// Serves the acknowledgements whose payload is nothing but a 16-bit status. The status is captured
// by value because the filling runs long after this call has returned.
template <class TAck>
std::function<Bytes(Vaskel::Port::CProtocolBase&)> Ack(int32_t status)
{
    return Filled<TAck>([status](TAck& m) { m.status = status; });
}

// The messages take a pointer to these bytes, so they live at namespace scope and are still there
// when a row's function runs.
const uint8_t kChunk[] = {0xDE, 0xAD, 0xBE, 0xEF};
const uint8_t kDump[] = {0x01, 0x02, 0x03};
const uint8_t kWrite[] = {0xAA, 0xBB};

} // namespace

const std::vector<CMessageCase>& ITCases()
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const std::vector<CMessageCase> cases = {
        {"QryInfo", 0, "", Filled<CQryInfo>()},
        {"RpyInfo", 1,
         "00 02  00 02 00 00 00 00 00 11 00 01 00 00  00 40 00 00 00 00 00 22 00 02 00 00"
         "  00 00"
         "  00 01  00 00 00 01 00 00 00 02 00 00 00 03",
         Filled<CRpyInfo>([](CRpyInfo& m) {
             // Each of the three lists starts with its own 16-bit count, followed by 12 bytes per
             // entry. The untouched middle list still takes up two bytes, 00 00.
             m.lists[0].count = 2;
             m.lists[0].entries[0] = {0x00020000, 0x11, 0x00010000};
             m.lists[0].entries[1] = {0x00400000, 0x22, 0x00020000};
             m.lists[2].count = 1;
             m.lists[2].entries[0] = {1, 2, 3};
         })},
        {"RpyInfoEmptyFirstList", 1, "00 00 00 01 00 00 00 0A 00 00 00 0B 00 00 00 0C 00 00",
         Filled<CRpyInfo>([](CRpyInfo& m) {
             // An empty first list must not end the reading: its zero count is followed at once by
             // the count of the second.
             m.lists[1].count = 1;
             m.lists[1].entries[0] = {0x0A, 0x0B, 0x0C};
         })},
        {"ReqXfrBegin", 2, "00 00 00 00 00 02 00 00 00 2E EA 10",
         Filled<CReqXfrBegin>([](CReqXfrBegin& m) {
             // 3074576 is 0x2EEA10, hence 00 2E EA 10 at the end.
             m.target = CReqXfrBegin::kTargetStorage;
             m.address = 0x20000;
             m.length = 3074576;
         })},
        {"ReqXfrBeginAllFields", 2, "00 01 02 03 11 22 33 44 55 66 77 88",
         Filled<CReqXfrBegin>([](CReqXfrBegin& m) {
             // Distinct bytes in every field, so swapped fields or a reversed byte order cannot
             // pass unnoticed.
             m.target = CReqXfrBegin::kTargetRam;
             m.subTarget = 0x0203;
             m.address = 0x11223344;
             m.length = 0x55667788;
         })},
        {"AckXfrBegin", 3, "00 01", Ack<CAckXfrBegin>(0x0001)},
        {"ReqXfrData", 4, "00 00 00 04 DE AD BE EF",
         Filled<CReqXfrData>([](CReqXfrData& m) {
             // The length goes ahead of the data as four bytes and counts the data alone.
             m.length = sizeof kChunk;
             m.data = kChunk;
         })},
        {"ReqXfrDataEmpty", 4, "00 00 00 00", Filled<CReqXfrData>()},
        {"AckXfrData", 5, "12 34", Ack<CAckXfrData>(0x1234)},
        {"ReqXfrEnd", 6, "BE EF", Filled<CReqXfrEnd>([](CReqXfrEnd& m) { m.checksum = 0xBEEF; })},
        {"AckXfrEnd", 7, "FF FF", Ack<CAckXfrEnd>(0xFFFF)},
        {"ReqErase", 8, "00 00 00 00 00 00 00 03", Filled<CReqErase>([](CReqErase& m) { m.block = 3; })},
        {"ReqEraseAllFields", 8, "00 01 00 02 01 02 03 04",
         Filled<CReqErase>([](CReqErase& m) {
             m.target = 1;
             m.subTarget = 2;
             m.block = 0x01020304;
         })},
        {"AckErase", 9, "00 02", Ack<CAckErase>(2)},
        {"ReqReset", 10, "", Filled<CReqReset>()},
        {"AckReset", 11, "00 03", Ack<CAckReset>(3)},
        {"ReqChecksum", 12, "01 02 10 20 30 40 50 60 70 80",
         Filled<CReqChecksum>([](CReqChecksum& m) {
             // Target and sub-target take one byte each here, against two in the erase and begin
             // requests, so the payload is 10 bytes long and not 12.
             m.target = 1;
             m.subTarget = 2;
             m.address = 0x10203040;
             m.length = 0x50607080;
         })},
        {"RpyChecksum", 13, "05 CA FE BA BE",
         Filled<CRpyChecksum>([](CRpyChecksum& m) {
             m.code = 5;
             m.checksum = 0xCAFEBABE;
         })},
        {"ReqMemDump", 14, "00 01 00 02 00 00 30 00 00 00 00 40",
         Filled<CReqMemDump>([](CReqMemDump& m) {
             m.target = 1;
             m.subTarget = 2;
             m.address = 0x3000;
             m.length = 0x40;
         })},
        {"AckMemDump", 15, "00 04 00 00 00 03 01 02 03",
         Filled<CAckMemDump>([](CAckMemDump& m) {
             m.status = 4;
             m.length = sizeof kDump;
             m.data = kDump;
         })},
        {"ReqMemWrite", 16, "00 01 00 02 00 00 40 00 00 00 00 99 00 00 00 02 AA BB",
         Filled<CReqMemWrite>([](CReqMemWrite& m) {
             // The extra parameter stands between address and length, and the data follows the
             // length directly.
             m.target = 1;
             m.subTarget = 2;
             m.address = 0x4000;
             m.param = 0x99;
             m.length = sizeof kWrite;
             m.data = kWrite;
         })},
        {"AckMemWrite", 17, "00 06 00 00 01 00",
         Filled<CAckMemWrite>([](CAckMemWrite& m) {
             // The length 0x100 is only a number here; unlike the dump's acknowledgement, no data
             // follows it.
             m.status = 6;
             m.length = 0x100;
         })},
        {"ReqUpdRefChecksum", 18, "", Filled<CReqUpdRefChecksum>()},
        {"AckUpdRefChecksum", 19, "00 08", Ack<CAckUpdRefChecksum>(8)},
    };
    return cases;
}

} // namespace Arc4Testing
