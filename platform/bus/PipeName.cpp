/*
 * Joins a fixed prefix, a hash of the whole path and the path's last part, so that devices with
 * the same file name on two buses get different pipes.
 */
#include "platform/bus/PipeName.h"

#include <cstdint>
#include <cstdio>

namespace Platform::Bus {

namespace {

uint64_t Fnv1a64(const std::string& text)
{
    uint64_t hash = 0xcbf29ce484222325ULL;
    // Unsigned, so that bytes from 0x80 up do not sign-extend into the hash.
    for (unsigned char c : text) {
        hash = (hash ^ c) * 0x100000001b3ULL;
    }
    return hash;
}

} // namespace

std::string PipeName(const std::string& devicePath)
{
    const size_t slash = devicePath.find_last_of("\\/");
    const std::string fileName = slash == std::string::npos ? devicePath : devicePath.substr(slash + 1);
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(Fnv1a64(devicePath)));
    return std::string("\\\\.\\pipe\\quarnel-usb-") + hash + "-" + fileName;
}

} // namespace Platform::Bus
