// arc4-usb-holder: test support for the tests on the kernel's own USB stack: another program that
// holds the instrument, claiming its interface through libusb so that the updater's claim is
// refused as busy. It prints "held" once it holds it and "released" when it lets go.
//
// Usage: arc4-usb-holder now MS           hold the instrument that is there for MS ms
//        arc4-usb-holder update-mode MS   wait for the instrument in its update mode (firmware
//                                         kind 4), then hold it for MS ms
// Exit status 0 once released; 1 when no such instrument came within a minute or it could not be
// held.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <libusb.h>

namespace {

constexpr uint16_t kVendor = 0x1D5A;
constexpr uint16_t kProduct = 36;
constexpr uint8_t kVendorToDevice = 0xC0;
constexpr uint8_t kFirmwareKindRequest = 2;
constexpr uint16_t kFirmwareUpdate = 4;
constexpr auto kLookFor = std::chrono::seconds(60);
constexpr auto kLookEvery = std::chrono::milliseconds(5);

// The instrument open, in update mode when asked; none yet.
libusb_device_handle* Find(libusb_context* context, bool updateMode)
{
    libusb_device_handle* handle = libusb_open_device_with_vid_pid(context, kVendor, kProduct);
    if (handle == nullptr || !updateMode) {
        return handle;
    }
    unsigned char kind[2] = {};
    const int n = libusb_control_transfer(handle, kVendorToDevice, kFirmwareKindRequest, 0, 0, kind, sizeof kind, 1000);
    if (n == 2 && (kind[0] | kind[1] << 8) == kFirmwareUpdate) {
        return handle;
    }
    libusb_close(handle);
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc == 3 ? argv[1] : "";
    if (mode != "now" && mode != "update-mode") {
        std::fprintf(stderr, "usage: arc4-usb-holder now|update-mode MS\n");
        return 2;
    }
    const auto holdFor = std::chrono::milliseconds(std::atol(argv[2]));
    libusb_context* context = nullptr;
    if (libusb_init(&context) != 0) {
        std::fprintf(stderr, "arc4-usb-holder: libusb_init failed\n");
        return 1;
    }
    libusb_device_handle* handle = nullptr;
    const auto until = std::chrono::steady_clock::now() + kLookFor;
    while ((handle = Find(context, mode == "update-mode")) == nullptr && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(kLookEvery);
    }
    int status = 1;
    if (handle == nullptr) {
        std::fprintf(stderr, "arc4-usb-holder: no instrument came\n");
    } else if (const int claimed = libusb_claim_interface(handle, 0); claimed != 0) {
        std::fprintf(stderr, "arc4-usb-holder: could not claim it: %s\n", libusb_error_name(claimed));
    } else {
        std::printf("held\n");
        std::fflush(stdout);
        std::this_thread::sleep_for(holdFor);
        libusb_release_interface(handle, 0);
        std::printf("released\n");
        status = 0;
    }
    if (handle != nullptr) {
        libusb_close(handle);
    }
    libusb_exit(context);
    return status;
}
