// The round trip of one message class: a payload that decodes must encode to a frame that
// decodes to the same fields, and, where the class's layout is canonical, to the very payload
// bytes it was decoded from. A broken round trip aborts, so that libFuzzer keeps the input.
#pragma once

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <vector>

#include "fuzz/Require.h"
#include "port/BitBuffer.h"
#include "port/Crc16.h"
#include "port/Frame.h"
#include "port/ProtocolBase.h"

namespace Arc4Fuzz {

// The fields of a message that has none, for CheckRoundTrip.
inline const auto kNoFields = [](const auto&) { return std::tuple<>(); };

enum class ELayout {
    // Every payload that decodes is the encoding of its fields.
    kCanonical,
    // Decoding keeps less than the payload says (a capped count, a cut text, a dropped bit, a
    // repeated or unknown entry), so only the fields must survive.
    kNormalising,
};

// A frame whose header the port would accept: length and CRC right, then the payload.
std::vector<uint8_t> MessageFrame(const Vaskel::Port::CProtocolBase& protocol, uint32_t msgId, const uint8_t* payload,
                                  size_t size);

// fields(message) gives the message's fields as a comparable value (a tuple); a decoded message
// for which reencodable(message) is false is left at its decoding.
template <class TMsg, class TFields, class TReencodable>
void CheckRoundTrip(Vaskel::Port::CProtocolBase& protocol, const std::vector<uint8_t>& frame, TFields fields,
                    ELayout layout, TReencodable reencodable)
{
    using Vaskel::Port::CBitBuffer;
    using Vaskel::Port::kFrameHeaderSize;
    using Vaskel::Port::kFrameTrailerSize;

    // Decoded from a copy of exactly the frame's size, so that the sanitizer sees a read past it.
    std::vector<uint8_t> received(frame);
    CBitBuffer in(received.data(), static_cast<uint32_t>(received.size() * 8));
    in.SetPos(kFrameHeaderSize * 8);
    TMsg message(&protocol);
    const uint32_t consumed = message.Decode(in);
    if (in.HasOverrun()) {
        // Shorter than its fields: the dispatch drops it.
        return;
    }
    Require(consumed >= kFrameHeaderSize + kFrameTrailerSize && consumed <= received.size());
    if (!reencodable(message)) {
        return;
    }

    // A decoded message never needs more room than the frame it came from.
    std::vector<uint8_t> encoded(received.size());
    CBitBuffer out(encoded.data(), static_cast<uint32_t>(encoded.size() * 8));
    const uint32_t length = message.Encode(out);
    Require(!out.HasOverrun() && length <= encoded.size());
    encoded.resize(length);
    // The encoding is a frame that passes the port's checks.
    CBitBuffer header(encoded.data(), length * 8);
    Require(header.ReadU32() == length);
    Require(Vaskel::Port::Crc16(encoded.data(), length - kFrameTrailerSize, Vaskel::Port::kCrcInitial) ==
            header.PeekAt((length - kFrameTrailerSize) * 8, 16));

    CBitBuffer again(encoded.data(), length * 8);
    again.SetPos(kFrameHeaderSize * 8);
    TMsg decoded(&protocol);
    Require(decoded.Decode(again) == length && !again.HasOverrun());
    Require(fields(decoded) == fields(message));

    if (layout == ELayout::kCanonical) {
        // The payload that the decoder read, without what it took for the trailer.
        const size_t payloadEnd = consumed - kFrameTrailerSize;
        Require(length == consumed &&
                std::equal(encoded.begin() + kFrameHeaderSize, encoded.end() - kFrameTrailerSize,
                           received.begin() + kFrameHeaderSize, received.begin() + payloadEnd));
    }
}

template <class TMsg, class TFields>
void CheckRoundTrip(Vaskel::Port::CProtocolBase& protocol, const std::vector<uint8_t>& frame, TFields fields,
                    ELayout layout)
{
    CheckRoundTrip<TMsg>(protocol, frame, fields, layout, [](const TMsg&) { return true; });
}

// The bytes of a data field, for comparing fields that point into different frames.
inline std::vector<uint8_t> DataOf(const uint8_t* data, uint32_t length)
{
    return length == 0 ? std::vector<uint8_t>() : std::vector<uint8_t>(data, data + length);
}

} // namespace Arc4Fuzz
