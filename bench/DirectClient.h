// CDirectClient: the minimal client. It makes the image transfer's round trips directly on a port
// of its own (a bus socket, or the device through libusb): each request framed into one block of
// the instrument's largest frame size, sent at once, its answer awaited in a blocking receive; one
// request at a time. It asks
// for the update area and erases the room the image needs as the updater's transfer client does,
// then sends the same frames: the transfer begin, chunks that fill the block, the end with the
// sum of all bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "bench/BlockingPort.h"
#include "bench/ITAnswers.h"
#include "bench/TransferSpan.h"
#include "port/MsgBase.h"

namespace Arc4Bench {

class CDirectClient {
public:
    // Holds the port, and with it the instrument, until destruction; throws std::runtime_error
    // when the block cannot carry data.
    CDirectClient(std::unique_ptr<CBlockingPort> port, uint32_t maxMessageSize);
    ~CDirectClient();
    CDirectClient(const CDirectClient&) = delete;
    CDirectClient& operator=(const CDirectClient&) = delete;

    // Erases, unmeasured, then sends the image; the span from the transfer begin to its final
    // acknowledgement. Throws std::runtime_error when the instrument refuses a step.
    CSpan Transfer(const uint8_t* image, uint32_t size);

    uint32_t GetChunkSize() const { return chunkSize_; }

private:
    // Sends the request and waits for its answer, which must have the id given and status 0.
    void Ask(Vaskel::Port::CMsgBase& request, uint32_t answerId, const char* step);

    std::unique_ptr<CBlockingPort> port_;
    CITAnswers answers_;
    std::vector<uint8_t> block_;
    uint32_t chunkSize_;
};

} // namespace Arc4Bench
