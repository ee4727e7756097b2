// The carried image as the transfer client sends it: data requests whose chunks fill a 16 KiB send
// block, encoded one after another into that block; and the same frames received, validated and
// decoded as the instrument takes them in.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "bench/NullPort.h"
#include "port/Frame.h"
#include "protocol/it/ITBase.h"
#include "protocol/it/ITRequests.h"
#include "resources/FirmwareImage.h"

namespace {

using Arc4Bench::CNullPort;
using Vaskel::Port::CBitBuffer;
using Vaskel::Protocol::IT::CITBase;
using Vaskel::Protocol::IT::CReqXfrData;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kSendBlockSize = 16384;
constexpr uint32_t kChunkSize =
    kSendBlockSize - Vaskel::Port::kMinFrameSize - CReqXfrData::kLengthFieldSize;

uint32_t ImageSize()
{
    return static_cast<uint32_t>(FirmwareImageSize());
}

uint32_t FrameCount()
{
    return (ImageSize() + kChunkSize - 1) / kChunkSize;
}

// Encodes the request for the chunk at offset and returns the frame length.
uint32_t EncodeChunk(CITBase& protocol, CBitBuffer& buffer, uint32_t offset)
{
    CReqXfrData data(&protocol);
    data.length = std::min(kChunkSize, ImageSize() - offset);
    data.data = FirmwareImageData() + offset;
    return data.Encode(buffer);
}

// Counts the data bytes that reach the instrument's handler.
class CDataCounter : public CITBase {
public:
    using CITBase::CITBase;
    void OnReqXfrData(const CReqXfrData& data) override { received += data.length; }

    uint64_t received = 0;
};

void EncodeImage(benchmark::State& state)
{
    CNullPort port;
    CITBase protocol(&port, CITBase::kVersion);
    Bytes block(kSendBlockSize);
    uint64_t framed = 0;
    for (auto _ : state) {
        for (uint32_t offset = 0; offset < ImageSize(); offset += kChunkSize) {
            CBitBuffer buffer(block.data(), kSendBlockSize * 8);
            framed += EncodeChunk(protocol, buffer, offset);
            protocol.Send(buffer);
            benchmark::ClobberMemory();
        }
    }
    // Every frame adds its header, length field and CRC to its chunk.
    const uint64_t overhead = uint64_t{FrameCount()} * (kSendBlockSize - kChunkSize);
    if (framed != state.iterations() * (ImageSize() + overhead)) {
        state.SkipWithError("the frames do not carry the image");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * ImageSize());
}

void DecodeImage(benchmark::State& state)
{
    CNullPort port;
    CITBase sender(&port, CITBase::kVersion);
    std::vector<Bytes> frames;
    for (uint32_t offset = 0; offset < ImageSize(); offset += kChunkSize) {
        Bytes block(kSendBlockSize);
        CBitBuffer buffer(block.data(), kSendBlockSize * 8);
        block.resize(EncodeChunk(sender, buffer, offset));
        frames.push_back(std::move(block));
    }
    CDataCounter instrument(&port, CITBase::kVersion);
    port.RegisterProtocol(instrument);
    for (auto _ : state) {
        for (Bytes& frame : frames) {
            CBitBuffer buffer(frame.data(), static_cast<uint32_t>(frame.size() * 8));
            port.OnReceive(buffer);
        }
    }
    if (instrument.received != state.iterations() * uint64_t{ImageSize()}) {
        state.SkipWithError("the frames did not deliver the image");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * ImageSize());
}

} // namespace

BENCHMARK(EncodeImage)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeImage)->Unit(benchmark::kMillisecond);
