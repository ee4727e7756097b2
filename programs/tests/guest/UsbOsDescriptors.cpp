// arc4-usb-os-descriptors: test support for the tests on the kernel's own USB stack: reads through
// libusb what Windows reads of the instrument to bind its generic USB driver, and prints it as
// the host got it, one line each:
//
//   bcdUSB 0201                      the device descriptor's USB release, as the kernel gives it
//   BOS 05 0f ... | BOS <error>      libusb_get_bos_descriptor's bytes, or the libusb error
//   set 0a 00 ... | set <error>      the answer to the vendor request VENDOR_CODE with wIndex 7
//
// Usage: arc4-usb-os-descriptors VENDOR_CODE
// Exit status 0 once printed; 1 when no instrument came within 10 s or it could not be opened.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <libusb.h>

namespace {

constexpr uint16_t kVendor = 0x1D5A;
constexpr uint16_t kProduct = 36;
constexpr uint8_t kVendorToDevice = 0xC0;
constexpr uint16_t kDescriptorSetIndex = 7;
constexpr unsigned kTimeoutMs = 1000;
constexpr auto kLookFor = std::chrono::seconds(10);
constexpr auto kLookEvery = std::chrono::milliseconds(5);

std::string Hex(const std::vector<uint8_t>& bytes)
{
    std::string text;
    for (const uint8_t byte : bytes) {
        char digits[4];
        std::snprintf(digits, sizeof digits, " %02x", byte);
        text += digits;
    }
    return text;
}

// The BOS as its bytes came: the header, then each capability's.
std::string Bos(libusb_device_handle* handle)
{
    libusb_bos_descriptor* bos = nullptr;
    if (const int failed = libusb_get_bos_descriptor(handle, &bos); failed != 0) {
        return std::string(" ") + libusb_error_name(failed);
    }
    std::vector<uint8_t> bytes{bos->bLength, bos->bDescriptorType, static_cast<uint8_t>(bos->wTotalLength),
                               static_cast<uint8_t>(bos->wTotalLength >> 8), bos->bNumDeviceCaps};
    for (uint8_t i = 0; i < bos->bNumDeviceCaps; ++i) {
        const libusb_bos_dev_capability_descriptor* capability = bos->dev_capability[i];
        bytes.insert(bytes.end(), {capability->bLength, capability->bDescriptorType, capability->bDevCapabilityType});
        bytes.insert(bytes.end(), capability->dev_capability_data, capability->dev_capability_data + capability->bLength - 3);
    }
    libusb_free_bos_descriptor(bos);
    return Hex(bytes);
}

std::string DescriptorSet(libusb_device_handle* handle, uint8_t vendorCode)
{
    std::vector<uint8_t> set(255);
    const int length = libusb_control_transfer(handle, kVendorToDevice, vendorCode, 0, kDescriptorSetIndex, set.data(),
                                               static_cast<uint16_t>(set.size()), kTimeoutMs);
    if (length < 0) {
        return std::string(" ") + libusb_error_name(length);
    }
    set.resize(static_cast<size_t>(length));
    return Hex(set);
}

} // namespace

int main(int argc, char** argv)
{
    char* end = nullptr;
    const unsigned long vendorCode = argc == 2 ? std::strtoul(argv[1], &end, 0) : 256;
    if (vendorCode > 255 || end == argv[1] || *end != '\0') {
        std::fprintf(stderr, "usage: arc4-usb-os-descriptors VENDOR_CODE\n");
        return 2;
    }
    libusb_context* context = nullptr;
    if (libusb_init(&context) != 0) {
        std::fprintf(stderr, "arc4-usb-os-descriptors: libusb_init failed\n");
        return 1;
    }
    libusb_device_handle* handle = nullptr;
    const auto until = std::chrono::steady_clock::now() + kLookFor;
    while ((handle = libusb_open_device_with_vid_pid(context, kVendor, kProduct)) == nullptr &&
           std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(kLookEvery);
    }
    int status = 1;
    if (handle == nullptr) {
        std::fprintf(stderr, "arc4-usb-os-descriptors: no instrument came\n");
    } else {
        libusb_device_descriptor device{};
        libusb_get_device_descriptor(libusb_get_device(handle), &device);
        std::printf("bcdUSB %04x\n", device.bcdUSB);
        std::printf("BOS%s\n", Bos(handle).c_str());
        std::printf("set%s\n", DescriptorSet(handle, static_cast<uint8_t>(vendorCode)).c_str());
        libusb_close(handle);
        status = 0;
    }
    libusb_exit(context);
    return status;
}
