// CCabFile: the outer layer of the carried image, a table of up to four items (offset and size,
// big-endian) at the start of the resource. Item 0 holds the OS's BIN file. It only reads the
// caller's buffer and never owns it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "image/ImageLayout.h"

class CCabFile {
public:
    static constexpr size_t kItemCount = ImageLayout::kCabItemCount;
    static constexpr size_t kTableSize = ImageLayout::kCabTableSize;
    static constexpr uint32_t kUnused = ImageLayout::kCabUnused;

    struct CItem {
        uint32_t offset = 0;
        uint32_t size = 0;
    };

    // Reads the table from the start of the buffer and remembers the buffer. A buffer shorter
    // than the table leaves the table invalid.
    void Parse(const uint8_t* data, size_t size);

    // At least one item is in use, every item in use lies inside the buffer, and no two of them
    // overlap.
    bool IsValid() const;

    bool IsInUse(size_t i) const;
    uint32_t GetItemOffset(size_t i) const { return itemTable_[i].offset; }
    uint32_t GetItemSize(size_t i) const { return itemTable_[i].size; }
    // The bytes of item i, or an empty span when it is not in use or does not lie inside the
    // buffer.
    std::span<const uint8_t> GetItem(size_t i) const;

    const uint8_t* GetData() const { return data_; }
    size_t GetSize() const { return size_; }

private:
    bool LiesInside(const CItem& item) const;

    std::array<CItem, kItemCount> itemTable_{};
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
};
