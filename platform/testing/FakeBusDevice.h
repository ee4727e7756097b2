// CFakeBusDevice: a device on the virtual bus, played by a thread of the test process, for tests
// of a host's side (the platform layer and the USB layer above it).
//
// It plugs in by listening under the class given, and keeps to the bus's contract for opening:
// the first connection holds the device until it closes, others are answered OPEN_HELD (all of
// them once told to act as held). On the holding connection it answers driver queries and
// control-IN requests from tables the test scripts, records every bulk transfer it receives, and
// sends bulk transfers, interrupt records or any bytes at all when the test asks. It can stop
// reading, so that the host's writes stay under way, and be unplugged.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/bus/BusFormat.h"
#include "platform/bus/Guid.h"

namespace Arc4Testing {

class CFakeBusDevice {
public:
    // Plugs in: a listening socket named Bus::SocketName(interfaceClass, unique) in the directory,
    // or on Windows a marker file of that name beside the pipe it serves.
    CFakeBusDevice(const std::string& busDirectory, const Platform::CGuid& interfaceClass,
                   const std::string& unique = "fake");
    // Unplugs.
    ~CFakeBusDevice();
    CFakeBusDevice(const CFakeBusDevice&) = delete;
    CFakeBusDevice& operator=(const CFakeBusDevice&) = delete;

    // The device path, as the host's listing gives it.
    const std::string& Path() const { return path_; }

    // Answers every later connection OPEN_HELD, as a device that another program holds.
    void ActAsHeld();

    // The answers to driver queries by control code, and to control-IN requests by setup packet.
    // A query without its answer fails, a request without one is stalled (status 1, no data).
    void ScriptDriverAnswer(uint32_t code, uint32_t status, const std::vector<uint8_t>& data);
    void ScriptControlAnswer(const Platform::Bus::CSetupPacket& setup, uint32_t status,
                             const std::vector<uint8_t>& data);

    // Sends to the holding connection; false when none holds the device or it takes nothing now.
    bool SendBulkIn(const std::vector<uint8_t>& data);
    bool SendInterrupt(const std::array<uint8_t, Platform::kInterruptRecordSize>& record);
    bool SendRaw(const std::vector<uint8_t>& bytes);

    // The bulk transfers received so far, after waiting up to limit for at least count of them.
    std::vector<std::vector<uint8_t>> WaitForBulkOut(size_t count, std::chrono::milliseconds limit);

    // Stops and resumes reading the holding connection: what the host sends meanwhile waits.
    // Both return once the device's thread has taken the change.
    void StopReading();
    void ResumeReading();

    // Removes the socket (or marker) file and closes every connection; returns once that is done.
    void Unplug();

private:
    void Run();
    // Takes the packet of size bytes received, a bulk transfer or a request to answer.
    void Take(size_t size);
    void Answer(const Platform::Bus::CPacket& packet);
    void Accept();
    void DropHolder();
    bool Send(const Platform::Bus::CPacket& packet);
    bool SendBytes(const std::vector<uint8_t>& bytes);
    // Asks the thread to take the state changed under the lock, and waits until it has.
    void Await(std::unique_lock<std::mutex>& lock);
    void Wake();

    const std::string path_;
#ifdef _WIN32
    // The pipe's instances and the thread's events (windows/FakeBusDevice.cpp).
    struct CPipes;
    void Listen(bool first);
    void StartHolderRead();
    void FinishHolderRead();
    std::unique_ptr<CPipes> pipes_;
    bool unplugged_ = false;
#else
    void ReadHolder();
    int listener_;
    int wakeup_; // an eventfd that wakes the thread to take a change
    int holder_ = -1;
#endif
    std::thread thread_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<uint8_t> received_; // the thread's own
    bool held_ = false;
    bool reading_ = true;
    bool unplug_ = false;
    bool stop_ = false;
    uint64_t requests_ = 0; // changes asked of the thread
    uint64_t taken_ = 0;    // changes the thread has taken
    std::map<uint32_t, std::vector<uint8_t>> driverAnswers_;
    std::map<std::vector<uint8_t>, std::vector<uint8_t>> controlAnswers_;
    std::vector<std::vector<uint8_t>> bulkOut_;
};

} // namespace Arc4Testing
