// CUpdateArea: the instrument's update storage as flash: erase blocks that must be erased before
// they are written, and one transfer at a time from the area's start that is checked for its
// target, bounds, sequence, length and closing 16-bit sum. Each violation answers with its own
// non-zero status. A refused erase, begin or data request leaves the area as it was; a refused
// end closes the transfer unfinished.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace Sim {

enum EAreaStatus : uint32_t {
    kAreaOk = 0,
    kAreaBadTarget = 1,        // the transfer or erase names a memory other than the update storage
    kAreaOutOfBounds = 2,      // a block number, address or length outside the area
    kAreaNotBegun = 3,         // data or end without a transfer begin
    kAreaPastLength = 4,       // more data than the begin announced
    kAreaNotErased = 5,        // data for a block that was not erased
    kAreaShortTransfer = 6,    // end before all announced bytes arrived
    kAreaSumMismatch = 7,      // the closing sum differs from the sum of the data
    kAreaBadSubTarget = 8,     // the update storage, but a part of it that does not exist
    kAreaAlreadyBegun = 9,     // a transfer begin while another transfer is open
    kAreaEraseInTransfer = 10, // an erase while a transfer is open
    kAreaNotAtStart = 11,      // a transfer begin at an address other than the area's start
    kAreaTooManyErases = 12,   // more erases than the area has blocks since the last transfer
};

// What flash keeps of the area across a power cut. An open transfer and the erases counted since
// the last one are the running instrument's, not flash's: after a cut no transfer is open.
struct CAreaFlash {
    static constexpr uint64_t kDigestStart = 0xcbf29ce484222325;  // FNV-1a, 64 bits, of nothing

    std::vector<bool> erased;
    uint64_t written = 0;             // bytes the last transfer wrote from the area's start
    uint64_t digest = kDigestStart;   // of those bytes
    bool complete = false;            // the last transfer ended with its sum
    uint64_t length = 0;              // what the last transfer announced
};

// The digest that CAreaFlash keeps, carried on over more bytes.
uint64_t AreaDigest(uint64_t digest, const uint8_t* data, uint64_t length);

class CUpdateArea {
public:
    enum class EChange { kErase, kWrite, kTransfer };
    // Hears every change that flash keeps, once it is made: an erase, the bytes a write put at the
    // offset, or a transfer begun, ended or cleared (no bytes for those).
    using CChangeListener =
        std::function<void(EChange change, uint64_t offset, const uint8_t* data, uint32_t length)>;

    static constexpr uint32_t kTargetUpdateStorage = 0;
    static constexpr uint32_t kSubTargetUpdateStorage = 0;

    CUpdateArea(uint32_t address, uint32_t blockSize, uint32_t blockCount);

    uint32_t Address() const { return address_; }
    uint32_t BlockSize() const { return blockSize_; }

    uint32_t Erase(uint32_t target, uint32_t subTarget, uint32_t block);
    uint32_t Begin(uint32_t target, uint32_t subTarget, uint32_t address, uint32_t length);
    uint32_t Write(const uint8_t* data, uint32_t length);
    uint32_t End(uint32_t checksum);

    // True once a transfer has ended with a matching sum; the bytes it wrote are Received().
    bool HasCompleteTransfer() const { return complete_; }
    std::vector<uint8_t> Received() const;
    // Forgets the last transfer, as the instrument does when it installs or discards it.
    void ClearTransfer();

    void SetChangeListener(CChangeListener listener);
    CAreaFlash Flash() const;
    // The area as flash kept it, its storage holding at least the bytes written then; bytes that
    // do not give the kept digest count as never written.
    void Restore(const CAreaFlash& flash, const std::vector<uint8_t>& storage);

private:
    uint32_t CheckTarget(uint32_t target, uint32_t subTarget) const;
    void Changed(EChange change, uint64_t offset = 0, const uint8_t* data = nullptr, uint32_t length = 0) const;

    uint32_t address_;
    uint32_t blockSize_;
    std::vector<uint8_t> storage_;
    std::vector<bool> erased_;
    bool begun_ = false;
    bool complete_ = false;
    uint64_t length_ = 0;
    uint64_t written_ = 0;
    uint32_t sum_ = 0;
    uint64_t digest_ = CAreaFlash::kDigestStart;
    // Erases taken since the last completed or cleared transfer, or since the area was made.
    uint64_t erases_ = 0;
    CChangeListener listener_;
};

} // namespace Sim
