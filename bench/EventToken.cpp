/*
 * Wraps a Linux eventfd whose counter Hand raises by one and Await blocks on while it is zero.
 */
#include "bench/EventToken.h"

#include <cstdint>
#include <stdexcept>

#include <sys/eventfd.h>
#include <unistd.h>

namespace Arc4Bench {

CEventToken::CEventToken() : fd_(eventfd(0, EFD_CLOEXEC))
{
    if (fd_ < 0) {
        throw std::runtime_error("no event descriptor for a hand-over between threads");
    }
}

CEventToken::~CEventToken()
{
    close(fd_);
}

void CEventToken::Hand()
{
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(fd_, &one, sizeof one);
}

void CEventToken::Await()
{
    // The read also resets the counter, so three hands before one Await release it once.
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = read(fd_, &count, sizeof count);
}

} // namespace Arc4Bench
