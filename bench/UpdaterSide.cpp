/*
 * Runs a transfer client over the USB port inside the caller's event loop, with this object
 * receiving its messages and its result. Those callbacks start and stop the clock and set the
 * flags that Transfer waits on.
 */
#include "bench/UpdaterSide.h"

#include <memory>
#include <stdexcept>

#include "protocol/it/client/ITProtocol.h"

namespace Arc4Bench {

namespace {

constexpr int32_t kProductId = 36;
constexpr int32_t kMainInterface = 0;
// The transfer client's text as it sends the transfer begin.
const char* const kSendingText = "Sending update...";

} // namespace

CUpdaterSide::CUpdaterSide()
    : factory_(&owner_, -1),
      port_(&factory_, Brakk::USB::CDeviceSelection{{kProductId}, kMainInterface}, &owner_, false)
{
}

bool CUpdaterSide::WaitForInstrument(CBenchLoop& loop, long maxMs)
{
    return loop.RunUntil([this] { return port_.IsConnected() && port_.GetMaxMessageSize() > 0; }, maxMs);
}

CSpan CUpdaterSide::Transfer(CBenchLoop& loop, const uint8_t* image, uint32_t size, long maxMs)
{
    const uint32_t blockSize = port_.GetMaxMessageSize();
    auto block = std::make_unique<uint8_t[]>(blockSize);
    CITProtocol client(&port_, this, this, block.get(), blockSize, false);
    port_.RegisterProtocol(client);
    chunkSize_ = client.GetChunkSize();
    // Left set from an earlier transfer, this would end the wait at once.
    finished_ = false;
    success_ = false;
    if (!client.StartImage(image, size) || !loop.RunUntil([this] { return finished_; }, maxMs) || !success_) {
        throw std::runtime_error("the updater's transfer failed: " + lastMessage_);
    }
    return span_;
}

void CUpdaterSide::ITProtocolFinished(bool success)
{
    // Stopped before anything else, so the loop's delay in noticing finished_ stays out of the
    // span.
    span_ = clock_.Stop();
    finished_ = true;
    success_ = success;
}

void CUpdaterSide::ShowMessage(const std::string& text)
{
    // The match is exact: with any other wording the clock would keep its previous start.
    if (text == kSendingText) {
        clock_.Start();
    }
    lastMessage_ = text;
}

} // namespace Arc4Bench
