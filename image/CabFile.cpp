/*
 * Reads the item table at the start of the image and hands out items as views into the caller's
 * buffer, which must outlive them. GetItem checks its own item, so it also works on a table that
 * IsValid rejects.
 */
#include "CabFile.h"

#include "port/BitBuffer.h"

using Vaskel::Port::CBitBuffer;

void CCabFile::Parse(const uint8_t* data, size_t size)
{
    data_ = data;
    size_ = size;
    // Zeroed entries have size 0 and so count as unused, which keeps a short buffer from yielding
    // items.
    itemTable_ = {};
    if (data == nullptr || size < kTableSize) {
        return;
    }
    // The bit buffer only reads here; it spans the table alone, so the size in bits stays small.
    CBitBuffer buffer(const_cast<uint8_t*>(data), kTableSize * 8);
    for (CItem& item : itemTable_) {
        item.offset = buffer.ReadU32();
        item.size = buffer.ReadU32();
    }
}

bool CCabFile::IsInUse(size_t i) const
{
    const CItem& item = itemTable_[i];
    return item.offset != kUnused && item.size != 0 && item.size != kUnused;
}

bool CCabFile::LiesInside(const CItem& item) const
{
    return uint64_t{item.offset} + item.size <= size_;
}

bool CCabFile::IsValid() const
{
    if (data_ == nullptr || size_ < kTableSize) {
        return false;
    }
    size_t inUse = 0;
    for (size_t i = 0; i < kItemCount; ++i) {
        if (!IsInUse(i)) {
            continue;
        }
        ++inUse;
        if (!LiesInside(itemTable_[i])) {
            return false;
        }
        const uint64_t firstI = itemTable_[i].offset;
        // Last byte, inclusive; IsInUse has ruled out size 0, so the subtraction cannot go below
        // the start.
        const uint64_t lastI = firstI + itemTable_[i].size - 1;
        for (size_t j = i + 1; j < kItemCount; ++j) {
            if (!IsInUse(j)) {
                continue;
            }
            const uint64_t firstJ = itemTable_[j].offset;
            const uint64_t lastJ = firstJ + itemTable_[j].size - 1;
            // An item at 32 of size 8 ends at 39: one starting at 40 is accepted, one at 39
            // overlaps.
            if (firstI <= lastJ && firstJ <= lastI) {
                return false;
            }
        }
    }
    return inUse > 0;
}

std::span<const uint8_t> CCabFile::GetItem(size_t i) const
{
    if (!IsInUse(i) || !LiesInside(itemTable_[i])) {
        return {};
    }
    return {data_ + itemTable_[i].offset, itemTable_[i].size};
}
