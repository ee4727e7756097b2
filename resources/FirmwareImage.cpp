#include "FirmwareImage.h"

extern "C" {
// Defined in FirmwareImage.S around the generated image file.
extern const uint8_t arc4FirmwareImage[];
extern const uint64_t arc4FirmwareImageSize;
}

const uint8_t* FirmwareImageData()
{
    return arc4FirmwareImage;
}

size_t FirmwareImageSize()
{
    return static_cast<size_t>(arc4FirmwareImageSize);
}
