/*
 * Models flash storage that takes one transfer at a time. Erase readies blocks, Begin opens a
 * transfer and resets its counters, Write appends bytes while carrying on a sum and a digest, and
 * End compares the sum before Received gives the bytes out. The listener is called after the state
 * has changed, so a Flash snapshot taken inside it is current. Restore rebuilds the area from such
 * a snapshot without calling the listener.
 */
#include "UpdateArea.h"

#include <algorithm>

namespace Sim {

uint64_t AreaDigest(uint64_t digest, const uint8_t* data, uint64_t length)
{
    constexpr uint64_t kPrime = 0x100000001b3;
    for (uint64_t i = 0; i < length; ++i) {
        // The multiplication wraps at 64 bits by design. Since the digest is passed in, two writes
        // of 10 bytes give the same result as one of 20.
        digest = (digest ^ data[i]) * kPrime;
    }
    return digest;
}

// A block size of 0 becomes 1, because Write and End divide by it. Blocks start out filled with
// 0xFF yet still count as not erased.
CUpdateArea::CUpdateArea(uint32_t address, uint32_t blockSize, uint32_t blockCount)
    : address_(address),
      blockSize_(std::max(blockSize, 1u)),
      storage_(uint64_t{std::max(blockSize, 1u)} * blockCount, 0xFF),
      erased_(blockCount, false)
{
}

uint32_t CUpdateArea::CheckTarget(uint32_t target, uint32_t subTarget) const
{
    if (target != kTargetUpdateStorage) {
        return kAreaBadTarget;
    }
    if (subTarget != kSubTargetUpdateStorage) {
        return kAreaBadSubTarget;
    }
    return kAreaOk;
}

// An open transfer is finished or abandoned before anything is erased, and a host that erases
// more often than the area has blocks is caught before it wears the storage out.
uint32_t CUpdateArea::Erase(uint32_t target, uint32_t subTarget, uint32_t block)
{
    if (begun_) {
        return kAreaEraseInTransfer;
    }
    if (const uint32_t status = CheckTarget(target, subTarget); status != kAreaOk) {
        return status;
    }
    if (block >= erased_.size()) {
        return kAreaOutOfBounds;
    }
    // With 4 blocks, a fifth erase is refused until a transfer completes or is cleared, even if
    // the same block was erased each time.
    if (erases_ >= erased_.size()) {
        return kAreaTooManyErases;
    }
    ++erases_;
    std::fill_n(storage_.begin() + uint64_t{block} * blockSize_, blockSize_, 0xFF);
    erased_[block] = true;
    Changed(EChange::kErase);
    return kAreaOk;
}

// A second begin is refused and the open transfer goes on; any other refused begin leaves the
// area as it was, so that nothing is half begun.
uint32_t CUpdateArea::Begin(uint32_t target, uint32_t subTarget, uint32_t address, uint32_t length)
{
    if (begun_) {
        return kAreaAlreadyBegun;
    }
    if (const uint32_t status = CheckTarget(target, subTarget); status != kAreaOk) {
        return status;
    }
    // The first test keeps the subtraction from going below zero, and the 64-bit sum keeps a huge
    // length from wrapping into range.
    if (address < address_ || uint64_t{address} - address_ + length > storage_.size()) {
        return kAreaOutOfBounds;
    }
    if (address != address_) {
        return kAreaNotAtStart;
    }
    begun_ = true;
    complete_ = false;
    length_ = length;
    written_ = 0;
    sum_ = 0;
    digest_ = CAreaFlash::kDigestStart;
    Changed(EChange::kTransfer);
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
    const uint64_t at = written_;
    if (length > 0) {
        // All touched blocks are checked before any byte is stored, so a refusal changes nothing.
        // With 256-byte blocks, 10 bytes at offset 250 touch blocks 0 and 1.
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
    digest_ = AreaDigest(digest_, data, length);
    Changed(EChange::kWrite, at, data, length);
    return kAreaOk;
}

uint32_t CUpdateArea::End(uint32_t checksum)
{
    if (!begun_) {
        return kAreaNotBegun;
    }
    // Closed before the checks, so a failed end also needs a new Begin; complete_ is still false
    // from the last one.
    begun_ = false;
    if (written_ != length_) {
        return kAreaShortTransfer;
    }
    // Only the low 16 bits count, so a wrap of the 32-bit sum does no harm.
    if ((sum_ & 0xFFFF) != (checksum & 0xFFFF)) {
        return kAreaSumMismatch;
    }
    // Programmed blocks must be erased again before the next transfer writes them.
    for (uint64_t block = 0; length_ > 0 && block <= (length_ - 1) / blockSize_; ++block) {
        erased_[block] = false;
    }
    complete_ = true;
    erases_ = 0;
    Changed(EChange::kTransfer);
    return kAreaOk;
}

std::vector<uint8_t> CUpdateArea::Received() const
{
    if (!complete_) {
        return {};
    }
    return std::vector<uint8_t>(storage_.begin(), storage_.begin() + length_);
}

void CUpdateArea::ClearTransfer()
{
    begun_ = false;
    complete_ = false;
    erases_ = 0;
    Changed(EChange::kTransfer);
}

void CUpdateArea::SetChangeListener(CChangeListener listener)
{
    listener_ = std::move(listener);
}

void CUpdateArea::Changed(EChange change, uint64_t offset, const uint8_t* data, uint32_t length) const
{
    if (listener_) {
        listener_(change, offset, data, length);
    }
}

CAreaFlash CUpdateArea::Flash() const
{
    return CAreaFlash{erased_, written_, digest_, complete_, length_};
}

void CUpdateArea::Restore(const CAreaFlash& flash, const std::vector<uint8_t>& storage)
{
    for (size_t block = 0; block < erased_.size() && block < flash.erased.size(); ++block) {
        erased_[block] = flash.erased[block];
    }
    const uint64_t kept = std::min<uint64_t>(storage.size(), storage_.size());
    std::copy_n(storage.begin(), kept, storage_.begin());
    // The length tests come first, so the digest never reads past the restored bytes.
    const bool whole = flash.written <= kept && flash.length <= storage_.size() &&
                       AreaDigest(CAreaFlash::kDigestStart, storage_.data(), flash.written) == flash.digest;
    begun_ = false;
    erases_ = 0;
    sum_ = 0;
    written_ = whole ? flash.written : 0;
    digest_ = whole ? flash.digest : CAreaFlash::kDigestStart;
    length_ = whole ? flash.length : 0;
    complete_ = whole && flash.complete && flash.written == flash.length;
}


} // namespace Sim
