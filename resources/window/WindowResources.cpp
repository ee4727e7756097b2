/*
 * Hands out views of the linked window files without copying them; each length is the distance
 * between a start and an end symbol.
 */
#include "WindowResources.h"

extern "C" {
// Defined in WindowResources.S around the three files.
extern const char arc4WindowLayout[];
// Used as an exclusive end, one past the last byte.
extern const char arc4WindowLayoutEnd[];
extern const uint8_t arc4WindowLogo[];
extern const uint8_t arc4WindowLogoEnd[];
extern const uint8_t arc4WindowIcon[];
extern const uint8_t arc4WindowIconEnd[];
}

std::string_view WindowLayoutDocument()
{
    return {arc4WindowLayout, arc4WindowLayoutEnd};
}

std::span<const uint8_t> WindowLogoPicture()
{
    return {arc4WindowLogo, arc4WindowLogoEnd};
}

std::span<const uint8_t> WindowIconPicture()
{
    return {arc4WindowIcon, arc4WindowIconEnd};
}
