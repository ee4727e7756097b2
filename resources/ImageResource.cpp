#include "resources/ImageResource.h"

#include <windows.h>

namespace {

constexpr WORD kImageId = 101;

} // namespace

CImageResource FindImageResource()
{
    // The program's own module: a null handle names the executable that the process started.
    HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(kImageId), L"BIN");
    if (found == nullptr) {
        return {nullptr, 0, "ERROR: FindResource: Unable to find resource."};
    }
    HGLOBAL loaded = LoadResource(nullptr, found);
    if (loaded == nullptr) {
        return {nullptr, 0, "ERROR: LoadResource: Unable to load bin file resource."};
    }
    const void* locked = LockResource(loaded);
    if (locked == nullptr) {
        return {nullptr, 0, "ERROR: LockResource: Unable to lock bin file resource."};
    }
    return {static_cast<const uint8_t*>(locked), static_cast<uint32_t>(SizeofResource(nullptr, found)), nullptr};
}
