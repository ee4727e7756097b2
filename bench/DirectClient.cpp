/*
 * Drives an image transfer as a chain of round trips, one request at a time. Transfer builds each
 * request and gives it to Ask, which encodes it into the one shared block, sends it and receives
 * until the answer object holds an id. The info request comes first, because the erases and the
 * transfer begin rely on the block size and address its answer leaves there. A refused or
 * unexpected answer throws and ends the sequence.
 */
#include "bench/DirectClient.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "image/Sum16.h"
#include "port/Frame.h"
#include "protocol/it/ITRequests.h"

namespace Arc4Bench {

using namespace Vaskel::Protocol::IT;

namespace {

uint32_t ChunkSize(uint32_t maxMessageSize)
{
    const uint32_t overhead = Vaskel::Port::kMinFrameSize + CReqXfrData::kLengthFieldSize;
    // Checked before the unsigned subtraction: a smaller size would wrap to a huge chunk, and an
    // equal one would give 0, with which Transfer's offset never advances.
    if (maxMessageSize <= overhead) {
        throw std::runtime_error("a frame of " + std::to_string(maxMessageSize) + " bytes carries no data");
    }
    return maxMessageSize - overhead;
}

} // namespace

CDirectClient::CDirectClient(std::unique_ptr<CBlockingPort> port, uint32_t maxMessageSize)
    : port_(std::move(port)), answers_(port_.get()), block_(maxMessageSize), chunkSize_(ChunkSize(maxMessageSize))
{
    port_->RegisterProtocol(answers_);
}

CDirectClient::~CDirectClient()
{
    port_->UnregisterProtocol(answers_);
}

void CDirectClient::Ask(Vaskel::Port::CMsgBase& request, uint32_t answerId, const char* step)
{
    Vaskel::Port::CBitBuffer buffer(block_.data(), static_cast<uint32_t>(block_.size() * 8));
    request.Encode(buffer);
    // Without this, the previous answer's id would end the wait below before the new answer
    // arrived.
    answers_.Forget();
    if (answers_.Send(buffer) < 0) {
        throw std::runtime_error(std::string(step) + ": the request did not go out");
    }
    while (!answers_.id) {
        port_->ReceiveFrame();
    }
    if (*answers_.id != answerId || answers_.status != 0) {
        throw std::runtime_error(std::string(step) + ": answered with message " + std::to_string(*answers_.id) +
                                 ", status " + std::to_string(answers_.status));
    }
}

CSpan CDirectClient::Transfer(const uint8_t* image, uint32_t size)
{
    CQryInfo query(&answers_);
    Ask(query, CRpyInfo::kId, "info");
    if (answers_.blockSize == 0) {
        throw std::runtime_error("the instrument offers no update area");
    }
    // Rounds up: 10000 bytes in blocks of 4096 take 3 erases.
    const uint32_t blocks = (size + answers_.blockSize - 1) / answers_.blockSize;
    for (uint32_t block = 0; block < blocks; ++block) {
        CReqErase erase(&answers_);
        erase.target = CReqXfrBegin::kTargetStorage;
        erase.block = block;
        Ask(erase, CAckErase::kId, "erase");
    }

    CSpanClock clock;
    clock.Start();
    CReqXfrBegin begin(&answers_);
    begin.target = CReqXfrBegin::kTargetStorage;
    begin.address = answers_.areaAddress;
    begin.length = size;
    Ask(begin, CAckXfrBegin::kId, "transfer begin");
    uint16_t sum = 0;
    for (uint32_t offset = 0; offset < size; offset += chunkSize_) {
        CReqXfrData data(&answers_);
        data.length = std::min(chunkSize_, size - offset);
        data.data = image + offset;
        // Each chunk's sum continues from the last, so the end request covers the whole image.
        sum = Sum16(data.data, data.length, sum);
        Ask(data, CAckXfrData::kId, "data");
    }
    CReqXfrEnd end(&answers_);
    end.checksum = sum;
    Ask(end, CAckXfrEnd::kId, "transfer end");
    return clock.Stop();
}

} // namespace Arc4Bench
