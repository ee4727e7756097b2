// What the fake device does whichever form of the bus it is on: its scripts, what it sends and
// received, and the changes its thread takes (linux/, windows/ hold the bus's side).
#include "platform/testing/FakeBusDevice.h"

#include <optional>

namespace Arc4Testing {

using namespace Platform::Bus;

namespace {

// A stalled request's or a failed query's answer.
const std::vector<uint8_t> kRefusal = AnswerPayload(1, {});

} // namespace

void CFakeBusDevice::ActAsHeld()
{
    std::lock_guard lock(mutex_);
    // Affects later connections only; a host that already holds the device keeps it.
    held_ = true;
}

void CFakeBusDevice::ScriptDriverAnswer(uint32_t code, uint32_t status, const std::vector<uint8_t>& data)
{
    std::lock_guard lock(mutex_);
    // Stored as a finished payload, status first; scripting the same code again replaces the
    // answer.
    driverAnswers_[code] = AnswerPayload(status, data);
}

void CFakeBusDevice::ScriptControlAnswer(const CSetupPacket& setup, uint32_t status, const std::vector<uint8_t>& data)
{
    std::lock_guard lock(mutex_);
    // The key is the setup packet's eight wire bytes, so Answer can look up a received payload
    // without decoding it.
    controlAnswers_[setup.Encode()] = AnswerPayload(status, data);
}

bool CFakeBusDevice::SendBulkIn(const std::vector<uint8_t>& data)
{
    std::lock_guard lock(mutex_);
    // False when no host holds the device. The mutex stays locked during the send, so the device's
    // thread may stand still for up to the two seconds of kSendWait.
    return Send({kBulkIn, 0, data});
}

bool CFakeBusDevice::SendInterrupt(const std::array<uint8_t, Platform::kInterruptRecordSize>& record)
{
    std::lock_guard lock(mutex_);
    return Send({kInterrupt, 0, std::vector<uint8_t>(record.begin(), record.end())});
}

bool CFakeBusDevice::SendRaw(const std::vector<uint8_t>& bytes)
{
    std::lock_guard lock(mutex_);
    // Neither encoded nor checked, so a test can send the host a message that breaks the format.
    return SendBytes(bytes);
}

std::vector<std::vector<uint8_t>> CFakeBusDevice::WaitForBulkOut(size_t count, std::chrono::milliseconds limit)
{
    std::unique_lock lock(mutex_);
    // The count covers all transfers since construction, as the list is never emptied. On a
    // timeout the caller gets what has arrived, perhaps fewer than count.
    changed_.wait_for(lock, limit, [&] { return bulkOut_.size() >= count; });
    return bulkOut_;
}

void CFakeBusDevice::StopReading()
{
    std::unique_lock lock(mutex_);
    // After the wait the thread no longer polls the holder, so further packets stay in the socket
    // and the host can run out of room.
    reading_ = false;
    Await(lock);
}

void CFakeBusDevice::ResumeReading()
{
    std::unique_lock lock(mutex_);
    reading_ = true;
    Await(lock);
}

void CFakeBusDevice::Unplug()
{
    std::unique_lock lock(mutex_);
    unplug_ = true;
    Await(lock);
}

void CFakeBusDevice::Await(std::unique_lock<std::mutex>& lock)
{
    const uint64_t request = ++requests_;
    Wake();
    changed_.wait(lock, [&] { return taken_ >= request; });
}

void CFakeBusDevice::Take(size_t size)
{
    // What breaks the contract is the host's fault, and the tests of the host look for it
    // elsewhere: the device passes over it.
    const std::optional<CPacket> packet = DecodePacket(received_.data(), size);
    if (packet && packet->type == kBulkOut) {
        bulkOut_.push_back(packet->payload);
        changed_.notify_all();
    } else if (packet) {
        Answer(*packet);
    }
}

void CFakeBusDevice::Answer(const CPacket& packet)
{
    if (packet.type == kDriverQuery) {
        uint32_t code = 0;
        // The code travels lowest byte first: 80 20 22 00 gives 0x222080. DecodePacket has already
        // made sure of four bytes.
        for (size_t i = packet.payload.size(); i > 0; --i) {
            code = code << 8 | packet.payload[i - 1];
        }
        const auto answer = driverAnswers_.find(code);
        // The answer carries the tag of its query, and a code without a script gets status 1 and
        // no data.
        Send({kDriverAnswer, packet.tag, answer != driverAnswers_.end() ? answer->second : kRefusal});
    } else if (packet.type == kControlIn) {
        const auto answer = controlAnswers_.find(packet.payload);
        Send({kControlAnswer, packet.tag, answer != controlAnswers_.end() ? answer->second : kRefusal});
    }
}

bool CFakeBusDevice::Send(const CPacket& packet)
{
    return SendBytes(EncodePacket(packet));
}

} // namespace Arc4Testing
