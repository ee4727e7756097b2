// CUsbfsInstrument: test support: a virtual instrument emulated at the kernel's usbfs interface in a
// umockdev testbed of its own, so that a program reaches it through libusb as it would reach a real
// one (docs/usb-device.md). The instrument appears in the testbed's sysfs with its descriptors and
// a node under /dev/bus/usb; the usbfs ioctls on that node reach the instrument's protocol core.
// Leaving the bus removes the device with a `remove` uevent; a restart adds it again, at the next
// address, after the boot time.
//
// The process must run under umockdev's preload (sim/usbfs/testing/with-umockdev.sh). Make the
// instrument before the libusb context that looks for it, destroy it after that context, and have
// one at a time: a testbed is the whole process's /sys and /dev.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/bus/UsbIds.h"
#include "sim/InstrumentConfig.h"

namespace Arc4Testing {

// What places the instrument on USB beside the core's own configuration.
struct CUsbfsSettings {
    uint8_t bus = 1;
    uint8_t firstAddress = 5;  // its address when first plugged in; each return takes the next
    uint8_t subclass = Platform::Usb::kSubclassGeneric;
    std::string serial = "A4-000001";
    // Whether the host's kernel reports scatter-gather for bulk transfers: with it libusb submits
    // a long transfer as one URB, without it as URBs of 16 KiB.
    bool scatterGather = false;
};

class CUsbfsInstrument {
public:
    explicit CUsbfsInstrument(const Sim::CInstrumentConfig& config, const CUsbfsSettings& settings = {});
    ~CUsbfsInstrument();
    CUsbfsInstrument(const CUsbfsInstrument&) = delete;
    CUsbfsInstrument& operator=(const CUsbfsInstrument&) = delete;

    // Empty while all is well; otherwise why the instrument is not on its testbed.
    std::string Failure() const;
    uint8_t Bus() const;
    // Its address now, or the last one it had while off the bus.
    uint8_t Address() const;
    bool Plugged() const;
    // "/dev/bus/usb/BBB/DDD" of its address.
    std::string NodePath() const;

    // The instrument restarts as when the host asks it to: it leaves the bus at once and comes
    // back at its next address after its boot time, in its update mode when asked for that.
    void Restart(bool intoUpdateMode);
    // The cable is pulled: URBs under way fail, the node's every later request fails with ENODEV,
    // and the device is removed with a `remove` uevent.
    void Unplug();

    // Faults. Every claim of the interface is refused as busy, as when another program holds it.
    void HoldInterfaceElsewhere(bool held);
    // Opening the node is refused for want of permission: its mode grants nobody anything. A
    // process with CAP_DAC_OVERRIDE (root) opens it all the same: CWithoutFileOverride.
    void DenyAccess(bool denied);
    // This vendor request is stalled; nothing: none is.
    void StallRequest(std::optional<uint8_t> request);
    // The next answer overruns the read that takes it: the device keeps sending past the host's
    // buffer, and the URB that ends the read completes with EOVERFLOW.
    void OverflowNextAnswer();
    // The instrument leaves the bus as the next bulk OUT URB arrives, before it takes its bytes.
    void LeaveOnNextWrite();

    // Every line its display has shown.
    std::vector<std::string> DisplayLog() const;
    // The OS version it runs now, and the image it last installed, byte for byte as received.
    uint16_t OsVersion() const;
    std::vector<uint8_t> InstalledImage() const;

private:
    class CImpl;
    std::shared_ptr<CImpl> impl_;
};

} // namespace Arc4Testing
