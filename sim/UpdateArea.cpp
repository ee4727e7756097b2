#include "UpdateArea.h"

#include <algorithm>

namespace Sim {

CUpdateArea::CUpdateArea(uint32_t address, uint32_t blockSize, uint32_t blockCount)
    : address_(address),
      blockSize_(std::max(blockSize, 1u)),
      storage_(uint64_t{std::max(blockSize, 1u)} * blockCount, 0xFF),
      erased_(blockCount, false)
{
}

uint32_t CUpdateArea::Erase(uint32_t target, uint32_t block)
{
    if (target != kTargetUpdateStorage) {
        return kAreaBadTarget;
    }
    if (block >= erased_.size()) {
        return kAreaOutOfBounds;
    }
    std::fill_n(storage_.begin() + uint64_t{block} * blockSize_, blockSize_, 0xFF);
    erased_[block] = true;
    return kAreaOk;
}

uint32_t CUpdateArea::Begin(uint32_t target, uint32_t address, uint32_t length)
{
    begun_ = false;
    complete_ = false;
    if (target != kTargetUpdateStorage) {
        return kAreaBadTarget;
    }
    if (address < address_ || uint64_t{address} - address_ + length > storage_.size()) {
        return kAreaOutOfBounds;
    }
    begun_ = true;
    start_ = address - address_;
    length_ = length;
    written_ = 0;
    sum_ = 0;
    return kAreaOk;
}

uint32_t CUpdateArea::Write(const uint8_t* data, uint32_t length)
{
    if (!begun_) {
        return kAreaNotBegun;
    }
    if (written_ + length > length_) {
        return kAreaPastLength;
    }
    const uint64_t at = start_ + written_;
    if (length > 0) {
        for (uint64_t block = at / blockSize_; block <= (at + length - 1) / blockSize_; ++block) {
            if (!erased_[block]) {
                return kAreaNotErased;
            }
        }
    }
    for (uint32_t i = 0; i < length; ++i) {
        storage_[at + i] = data[i];
        sum_ += data[i];
    }
    written_ += length;
    return kAreaOk;
}

uint32_t CUpdateArea::End(uint32_t checksum)
{
    if (!begun_) {
        return kAreaNotBegun;
    }
    begun_ = false;
    if (written_ != length_) {
        return kAreaShortTransfer;
    }
    if ((sum_ & 0xFFFF) != (checksum & 0xFFFF)) {
        return kAreaSumMismatch;
    }
    // Programmed blocks must be erased again before the next transfer writes them.
    for (uint64_t block = start_ / blockSize_; length_ > 0 && block <= (start_ + length_ - 1) / blockSize_; ++block) {
        erased_[block] = false;
    }
    complete_ = true;
    return kAreaOk;
}

std::vector<uint8_t> CUpdateArea::Received() const
{
    if (!complete_) {
        return {};
    }
    return std::vector<uint8_t>(storage_.begin() + start_, storage_.begin() + start_ + length_);
}

void CUpdateArea::ClearTransfer()
{
    begun_ = false;
    complete_ = false;
}

} // namespace Sim
