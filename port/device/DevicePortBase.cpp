/*
 * The smaller of reported size and transfer limit wins, so a reported 0 stays 0.
 */
#include "port/device/DevicePortBase.h"

#include <algorithm>

#include "usb/TransferLimits.h"

namespace Brakk::Port {

uint32_t CDevicePortBase::GetMaxMessageSize() const
{
    return std::min(GetReportedMaxMessageSize(), Brakk::USB::kMaxTransferSize);
}

} // namespace Brakk::Port
