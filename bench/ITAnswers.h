// CITAnswers: the minimal client's side of the image-transfer protocol: it keeps what the
// instrument answered last, the message's id and status, and from the info reply where the update
// area starts and how large its erase blocks are.
#pragma once

#include <cstdint>
#include <optional>

#include "protocol/it/ITBase.h"

namespace Arc4Bench {

class CITAnswers : public Vaskel::Protocol::IT::CITBase {
public:
    explicit CITAnswers(Vaskel::Port::CPortBase* port) : CITBase(port, kVersion) {}

    void OnRpyInfo(const Vaskel::Protocol::IT::CRpyInfo& reply) override;
    void OnAckErase(const Vaskel::Protocol::IT::CAckErase& ack) override { Note(ack); }
    void OnAckXfrBegin(const Vaskel::Protocol::IT::CAckXfrBegin& ack) override { Note(ack); }
    void OnAckXfrData(const Vaskel::Protocol::IT::CAckXfrData& ack) override { Note(ack); }
    void OnAckXfrEnd(const Vaskel::Protocol::IT::CAckXfrEnd& ack) override { Note(ack); }

    // The id of the last answer; nothing until one comes after Forget.
    std::optional<uint32_t> id;
    int32_t status = 0;
    uint32_t areaAddress = 0;
    uint32_t blockSize = 0;

    void Forget() { id.reset(); }

private:
    void Note(const Vaskel::Protocol::IT::CAckBase& ack);
};

} // namespace Arc4Bench
