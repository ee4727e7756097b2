/*
 * Lists the vendor-specific USB interfaces of one vendor's devices as text paths, and opens one of
 * them by its path. Both walk the present devices through VisitInterfaces. A path is not parsed
 * back: OpenUsbDevice builds each interface's path afresh and compares, so a path serves only
 * while the device keeps its bus, ports and address. Opening claims the interface and hands the
 * libusb handle to a CUsbConnection; a failure sets the last error and returns kInvalidHandle.
 */
#include "platform/linux/UsbDevices.h"

#include <functional>
#include <memory>
#include <optional>

#include <libusb.h>

#include "platform/linux/UsbConnection.h"
#include "platform/linux/UsbContext.h"
#include "platform/bus/DriverInterface.h"
#include "platform/bus/UsbIds.h"

namespace Platform {

namespace {

// InterfacePath writes this prefix and IsUsbPath recognises paths by it, so both must use the same
// one.
constexpr char kUsbPrefix[] = "usb:";
// libusb's limit on the depth of a port chain.
constexpr int kMaxPortChain = 7;

// Bus 1, ports 2 then 4, address 9 and interface 0 give "usb:1-2.4@9:0". A device without a port
// chain, or whose chain cannot be read, gets "0" in its place, as in "usb:1-0@1:0".
std::string InterfacePath(libusb_device* device, uint8_t interfaceNumber)
{
    std::string path = kUsbPrefix + std::to_string(libusb_get_bus_number(device)) + "-";
    uint8_t ports[kMaxPortChain] = {};
    const int depth = libusb_get_port_numbers(device, ports, kMaxPortChain);
    for (int i = 0; i < depth; ++i) {
        path += (i > 0 ? "." : "") + std::to_string(ports[i]);
    }
    if (depth <= 0) {
        path += "0";
    }
    return path + "@" + std::to_string(libusb_get_device_address(device)) + ":" + std::to_string(interfaceNumber);
}

// An unknown class gives no value, and ListUsbInterfaces then lists nothing.
std::optional<uint8_t> SubclassOf(const CGuid& interfaceClass)
{
    if (interfaceClass == kClassGeneric) {
        return Usb::kSubclassGeneric;
    }
    if (interfaceClass == kClassTrace) {
        return Usb::kSubclassTrace;
    }
    if (interfaceClass == kClassPatchbayQ2) {
        return Usb::kSubclassPatchbayQ2;
    }
    if (interfaceClass == kClassBellow) {
        return Usb::kSubclassBellow;
    }
    return std::nullopt;
}

// Each vendor-specific interface (its first alternate setting) of the maker's present devices.
// visit returns true to stop.
using CVisit = std::function<bool(libusb_device*, const libusb_device_descriptor&, const libusb_interface_descriptor&)>;

void VisitInterfaces(CUsbContext& context, const CVisit& visit)
{
    libusb_device** list = nullptr;
    const ssize_t count = libusb_get_device_list(context.Native(), &list);
    // Ends both loops without an early return, so the descriptor and the list are still freed.
    bool stop = false;
    for (ssize_t i = 0; i < count && !stop; ++i) {
        libusb_device_descriptor device{};
        if (libusb_get_device_descriptor(list[i], &device) != LIBUSB_SUCCESS || device.idVendor != Usb::kVendorId) {
            continue;
        }
        libusb_config_descriptor* configuration = nullptr;
        // A device without an active configuration fails here and is passed over; the others are
        // still visited.
        if (libusb_get_active_config_descriptor(list[i], &configuration) != LIBUSB_SUCCESS) {
            continue;
        }
        for (uint8_t n = 0; n < configuration->bNumInterfaces && !stop; ++n) {
            const libusb_interface& interface = configuration->interface[n];
            if (interface.num_altsetting > 0 && interface.altsetting[0].bInterfaceClass == Usb::kInterfaceClassVendor) {
                // The interface descriptor is freed after the loop, so visit must copy what it
                // wants to keep.
                stop = visit(list[i], device, interface.altsetting[0]);
            }
        }
        libusb_free_config_descriptor(configuration);
    }
    // A negative count is an error and leaves no list to free. The 1 also drops the list's
    // reference to each device, so a visitor that keeps one needs its own.
    if (count >= 0) {
        libusb_free_device_list(list, 1);
    }
}

Handle Fail(uint32_t error)
{
    SetLastError(error);
    return kInvalidHandle;
}

uint32_t OpenError(int result)
{
    // No permission and an interface held by someone else get different codes. A device that left
    // after it was found reads the same as a path that matches nothing.
    switch (result) {
    case LIBUSB_ERROR_ACCESS:
        return kErrorUsbNoPermission;
    case LIBUSB_ERROR_BUSY:
        return kErrorAccessDenied;
    case LIBUSB_ERROR_NO_DEVICE:
    case LIBUSB_ERROR_NOT_FOUND:
        return kErrorFileNotFound;
    case LIBUSB_ERROR_NO_MEM:
        return kErrorNotEnoughMemory;
    default:
        return kErrorGenFailure;
    }
}

} // namespace

bool IsUsbPath(const std::string& path)
{
    return path.starts_with(kUsbPrefix);
}

void ListUsbInterfaces(const CGuid& interfaceClass, std::vector<CDeviceInterface>& interfaces)
{
    const std::optional<uint8_t> subclass = SubclassOf(interfaceClass);
    const std::shared_ptr<CUsbContext> context = CUsbContext::Get();
    if (!subclass || !context) {
        return;
    }
    VisitInterfaces(*context, [&](libusb_device* device, const libusb_device_descriptor&,
                                  const libusb_interface_descriptor& interface) {
        if (interface.bInterfaceSubClass == *subclass) {
            const std::string path = InterfacePath(device, interface.bInterfaceNumber);
            interfaces.push_back({path, path});
        }
        // Goes on to the end, since one device may have several matching interfaces.
        return false;
    });
}

Handle OpenUsbDevice(const std::string& path, bool overlapped)
{
    const std::shared_ptr<CUsbContext> context = CUsbContext::Get();
    if (!context) {
        return Fail(kErrorFileNotFound);
    }
    libusb_device* found = nullptr;
    CUsbConnection::CDescription description;
    VisitInterfaces(*context, [&](libusb_device* device, const libusb_device_descriptor& descriptor,
                                  const libusb_interface_descriptor& interface) {
        if (InterfacePath(device, interface.bInterfaceNumber) != path) {
            return false;
        }
        // This reference keeps the device valid once VisitInterfaces has freed its list.
        found = libusb_ref_device(device);
        description = {descriptor.iManufacturer, descriptor.iProduct, descriptor.iSerialNumber, interface.iInterface,
                       interface.bInterfaceNumber};
        return true;
    });
    if (found == nullptr) {
        return Fail(kErrorFileNotFound);
    }
    libusb_device_handle* handle = nullptr;
    const int opened = libusb_open(found, &handle);
    // An open handle holds its own reference, so this one is given back whether or not the opening
    // succeeded.
    libusb_unref_device(found);
    if (opened != LIBUSB_SUCCESS) {
        return Fail(OpenError(opened));
    }
    // The alternate setting selected anew empties what the device still owed an earlier holder.
    int result = libusb_claim_interface(handle, description.interfaceNumber);
    if (result == LIBUSB_SUCCESS) {
        result = libusb_set_interface_alt_setting(handle, description.interfaceNumber, 0);
        if (result != LIBUSB_SUCCESS) {
            // Undoes the claim here, because the shared failure path below only closes the handle
            // and also serves a claim that never succeeded.
            libusb_release_interface(handle, description.interfaceNumber);
        }
    }
    if (result != LIBUSB_SUCCESS) {
        libusb_close(handle);
        return Fail(OpenError(result));
    }
    // From here the connection owns the handle and the claimed interface, and its Close releases
    // both.
    return AddHandle(CUsbConnection::Create(context, handle, description, overlapped));
}

} // namespace Platform
