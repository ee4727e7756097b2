// CGadgetEndpoints: the three endpoint files of one GadgetFS configuration, each driven by a thread
// of its own in blocking reads and writes, as GadgetFS offers them: the frames that bulk OUT
// carries, the answers that bulk IN sends (the last packet short, or a zero-length one after an
// answer that fills its packets), the records that interrupt IN sends. They live from the host's
// SET_CONFIGURATION or SET_INTERFACE to the next one, or to the device leaving the bus.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sim/bus/Fd.h"

namespace Sim {

// What the endpoints' threads ask of the device: where each frame goes, and what to send next
// (nothing: the configuration has ended, and the thread ends with it).
class IGadgetSide {
public:
    virtual ~IGadgetSide() = default;
    virtual void Frame(std::vector<uint8_t> frame) = 0;
    virtual std::optional<std::vector<uint8_t>> NextAnswer() = 0;
    virtual void AnswerSent() = 0;
    virtual std::optional<std::vector<uint8_t>> NextRecord() = 0;
};

class CGadgetEndpoints {
public:
    // Opens and enables the endpoints of the directory where GadgetFS is mounted; packetSize is
    // the bulk endpoints' at the speed the host connected at. Failure() tells when that failed.
    CGadgetEndpoints(const std::string& directory, const std::vector<uint8_t>& fullSpeed,
                     const std::vector<uint8_t>& highSpeed, uint16_t packetSize, IGadgetSide& side);
    // Stop() first, then the files close.
    ~CGadgetEndpoints();
    CGadgetEndpoints(const CGadgetEndpoints&) = delete;
    CGadgetEndpoints& operator=(const CGadgetEndpoints&) = delete;

    const std::string& Failure() const { return failure_; }
    // Ends the threads: those waiting on the side once it has told them there is nothing more,
    // those in a read or a write interrupted. Waits until all have ended.
    void Stop();

private:
    void ReadFrames();
    void SendAnswers();
    void SendRecords();
    void Interrupt(std::thread& thread, const std::atomic<bool>& done);

    IGadgetSide& side_;
    uint16_t packetSize_;
    std::string failure_;
    CFd out_;
    CFd in_;
    CFd records_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> readerDone_{false};
    std::atomic<bool> senderDone_{false};
    std::atomic<bool> recorderDone_{false};
    std::thread reader_;
    std::thread sender_;
    std::thread recorder_;
};

} // namespace Sim
