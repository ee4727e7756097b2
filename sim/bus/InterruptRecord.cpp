/*
 * Picks by product number who sends records, and builds them around a running line count.
 */
#include "sim/bus/InterruptRecord.h"

#include "platform/bus/DriverInterface.h"

namespace Sim {

bool SendsInterruptRecords(uint16_t productId)
{
    return productId < 3 || productId > 5;
}

std::vector<uint8_t> DisplayChangedRecord(uint32_t count)
{
    std::vector<uint8_t> record(Platform::kInterruptRecordSize, 0);
    record[0] = kRecordDisplayChanged;
    for (size_t i = 0; i < 4; ++i) {
        // Low byte first: count 258 puts 2 in record[4] and 1 in record[5].
        record[4 + i] = static_cast<uint8_t>(count >> (8 * i));
    }
    return record;
}

} // namespace Sim
