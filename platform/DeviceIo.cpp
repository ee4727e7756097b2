#include "platform/DeviceIo.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/DeviceLink.h"
#include "platform/EventObject.h"
#include "platform/SystemError.h"
#include "platform/bus/BusFormat.h"

namespace Platform {

namespace {

bool Fail(uint32_t error)
{
    SetLastError(error);
    return false;
}

// The event named by the registration's input: a handle, little-endian, in 8 bytes or 4.
std::shared_ptr<CEvent> EventOfInput(const void* input, uint32_t inputSize)
{
    if (inputSize != 8 && inputSize != 4) {
        SetLastError(kErrorInvalidParameter);
        return nullptr;
    }
    const auto* bytes = static_cast<const uint8_t*>(input);
    uint64_t value = 0;
    // Goes from the last byte down to the first, so the first ends up lowest: 34 12 00 00 gives
    // 0x1234. A 4-byte input leaves the upper half of the value zero.
    for (uint32_t i = inputSize; i > 0; --i) {
        value = value << 8 | bytes[i - 1];
    }
    return FindHandleOf<CEvent>(static_cast<Handle>(value));
}

// The most data a driver query's answer carries.
size_t AnswerLimit(uint32_t code)
{
    // Only codes that IsDriverQuery accepts get here, so the default covers the four index
    // queries, with one byte each. A new query with a longer answer needs its own case here as
    // well as an entry there.
    switch (code) {
    case kIoctlDriverName:
        return kMaxDriverNameLength;
    case kIoctlInterfaceNumber:
        return 2;
    default:
        return 1;
    }
}

bool IsDriverQuery(uint32_t code)
{
    switch (code) {
    case kIoctlDriverName:
    case kIoctlManufacturerIndex:
    case kIoctlProductIndex:
    case kIoctlExtraIndex:
    case kIoctlInterfaceIndex:
    case kIoctlInterfaceNumber:
        return true;
    default:
        return false;
    }
}

// Gives the caller as much of an answer as its output takes.
bool Give(const std::vector<uint8_t>& answer, void* output, uint32_t outputSize, uint32_t* returned)
{
    // A short output is no failure: a 5-byte answer into 2 bytes copies 2, reports 2 and returns
    // true.
    const uint32_t size = std::min<uint32_t>(outputSize, static_cast<uint32_t>(answer.size()));
    // With no output the pointer may be null, which memcpy must not be given even for zero bytes.
    if (size > 0) {
        std::memcpy(output, answer.data(), size);
    }
    if (returned) {
        *returned = size;
    }
    return true;
}

bool TakeRecord(IDeviceLink& device, void* output, uint32_t outputSize, uint32_t* returned)
{
    // Checked before the record is taken, because taking removes it from the queue and a refused
    // call would lose it.
    if (outputSize < kInterruptRecordSize) {
        return Fail(kErrorInsufficientBuffer);
    }
    // An empty queue answers with no bytes.
    const std::optional<CInterruptRecord> record = device.TakeRecord();
    if (record) {
        std::memcpy(output, record->data(), record->size());
    }
    // Both outcomes return true, so this count is what tells a record from an empty queue.
    if (returned) {
        *returned = record ? kInterruptRecordSize : 0;
    }
    return true;
}

} // namespace

bool DeviceIoControl(Handle device, uint32_t code, const void* input, uint32_t inputSize, void* output,
                     uint32_t outputSize, uint32_t* returned)
{
    const std::shared_ptr<IDeviceLink> connection = FindHandleOf<IDeviceLink>(device);
    if (!connection) {
        return false;
    }
    // A null pointer passes only with size zero; the helpers rely on this and test sizes alone.
    if ((input == nullptr && inputSize > 0) || (output == nullptr && outputSize > 0)) {
        return Fail(kErrorInvalidParameter);
    }
    // Cleared up front, so failures and the event codes, which give no output, report zero bytes.
    if (returned) {
        *returned = 0;
    }
    if (IsDriverQuery(code)) {
        std::vector<uint8_t> answer;
        // Give runs only after a successful query, so a failed one leaves the output untouched.
        return connection->DriverQuery(code, AnswerLimit(code), answer) && Give(answer, output, outputSize, returned);
    }
    switch (code) {
    case kIoctlRegisterEvent: {
        std::shared_ptr<CEvent> event = EventOfInput(input, inputSize);
        return event && connection->RegisterRecordEvent(std::move(event));
    }
    case kIoctlUnregisterEvent: {
        const std::shared_ptr<CEvent> event = EventOfInput(input, inputSize);
        return event && connection->UnregisterRecordEvent(*event);
    }
    case kIoctlReadRecord:
        return TakeRecord(*connection, output, outputSize, returned);
    case kIoctlControlIn: {
        const std::optional<Bus::CSetupPacket> setup =
            Bus::CSetupPacket::Decode(static_cast<const uint8_t*>(input), inputSize);
        if (!setup) {
            return Fail(kErrorInvalidParameter);
        }
        std::vector<uint8_t> answer;
        return connection->ControlIn(*setup, answer) && Give(answer, output, outputSize, returned);
    }
    default:
        return Fail(kErrorInvalidParameter);
    }
}

bool ReadFile(Handle device, void* buffer, uint32_t size, COverlapped* overlapped)
{
    const std::shared_ptr<IDeviceLink> connection = FindHandleOf<IDeviceLink>(device);
    return connection && connection->Read(buffer, size, overlapped);
}

bool WriteFile(Handle device, const void* data, uint32_t size, COverlapped* overlapped)
{
    const std::shared_ptr<IDeviceLink> connection = FindHandleOf<IDeviceLink>(device);
    return connection && connection->Write(data, size, overlapped);
}

bool GetOverlappedResult(Handle device, COverlapped* overlapped, uint32_t* transferred, bool wait)
{
    const std::shared_ptr<IDeviceLink> connection = FindHandleOf<IDeviceLink>(device);
    return connection && connection->Result(overlapped, transferred, wait);
}

bool CancelIo(Handle device)
{
    const std::shared_ptr<IDeviceLink> connection = FindHandleOf<IDeviceLink>(device);
    return connection && connection->Cancel();
}

} // namespace Platform
