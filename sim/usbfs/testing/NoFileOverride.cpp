/*
 * Clears two bits of the calling thread's effective capabilities in the constructor and writes the
 * saved word back in the destructor. The permitted set is left alone, which is what lets the
 * destructor raise the bits again. Both must run on the same thread.
 */
#include "sim/usbfs/testing/NoFileOverride.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Arc4Testing {

namespace {

// The calling thread's capability sets; capset changes only the calling thread's.
bool Get(__user_cap_data_struct (&data)[_LINUX_CAPABILITY_U32S_3])
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(SYS_capget, &header, data) == 0;
}

bool Set(__user_cap_data_struct (&data)[_LINUX_CAPABILITY_U32S_3])
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(SYS_capset, &header, data) == 0;
}

constexpr uint32_t kFileOverride = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

} // namespace

CWithoutFileOverride::CWithoutFileOverride()
{
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (!Get(data) || (data[0].effective & kFileOverride) == 0) {
        return;
    }
    effective_ = data[0].effective;
    data[0].effective &= ~kFileOverride;
    changed_ = Set(data);
}

CWithoutFileOverride::~CWithoutFileOverride()
{
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    // Only the effective word is replaced in freshly read sets, so the others go back as they now
    // stand.
    if (changed_ && Get(data)) {
        data[0].effective = effective_;
        Set(data);
    }
}

} // namespace Arc4Testing
