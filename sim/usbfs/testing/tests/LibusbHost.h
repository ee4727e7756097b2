// CLibusbHost: tests that reach an instrument emulated at usbfs through plain libusb, as a host
// program does: a libusb context of their own, made after the instrument and ended before it, and
// a time limit on every wait so that a silent instrument fails the test instead of hanging it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include <libusb.h>

#include "platform/bus/UsbIds.h"
#include "port/testing/TestPort.h"
#include "sim/usbfs/testing/UsbfsInstrument.h"

namespace Arc4Testing {

class CLibusbHost : public testing::Test {
public:
    static constexpr unsigned kTimeoutMs = 2000;
    // The read the host keeps out: the largest transfer.
    static constexpr int kReadSize = 49152;

protected:
    CLibusbHost() { config.bootTimeMs = 50; }
    ~CLibusbHost() override
    {
        for (libusb_device_handle* handle : handles_) {
            libusb_close(handle);
        }
        if (context) {
            libusb_exit(context);
        }
        instrument.reset();
    }

    void Start(const CUsbfsSettings& settings = {})
    {
        instrument = std::make_unique<CUsbfsInstrument>(config, settings);
        ASSERT_EQ(instrument->Failure(), "");
        ASSERT_EQ(libusb_init(&context), 0);
    }

    // The maker's device of the product, opened; nothing when there is none or it cannot be
    // opened (result tells why).
    libusb_device_handle* OpenDevice(int* result = nullptr, uint16_t product = Platform::Usb::kProductArc4)
    {
        libusb_device** list = nullptr;
        const ssize_t count = libusb_get_device_list(context, &list);
        libusb_device_handle* handle = nullptr;
        int opened = LIBUSB_ERROR_NOT_FOUND;
        for (ssize_t i = 0; i < count; ++i) {
            libusb_device_descriptor descriptor{};
            if (libusb_get_device_descriptor(list[i], &descriptor) == 0 &&
                descriptor.idVendor == Platform::Usb::kVendorId && descriptor.idProduct == product) {
                opened = libusb_open(list[i], &handle);
                break;
            }
        }
        libusb_free_device_list(list, 1);
        if (result) {
            *result = opened;
        }
        if (handle) {
            handles_.push_back(handle);
        }
        return handle;
    }
    // Opened, its interface claimed and selected, as a host starts using it.
    libusb_device_handle* Hold()
    {
        libusb_device_handle* handle = OpenDevice();
        EXPECT_TRUE(handle);
        if (!handle) {
            return nullptr;
        }
        EXPECT_EQ(libusb_claim_interface(handle, Platform::Usb::kInterfaceNumber), 0);
        EXPECT_EQ(libusb_set_interface_alt_setting(handle, Platform::Usb::kInterfaceNumber, 0), 0);
        return handle;
    }
    void Close(libusb_device_handle* handle)
    {
        std::erase(handles_, handle);
        libusb_close(handle);
    }

    // One frame out; the libusb result.
    int Send(libusb_device_handle* handle, Bytes frame)
    {
        int sent = 0;
        return libusb_bulk_transfer(handle, Platform::Usb::kEndpointBulkOut, frame.data(),
                                    static_cast<int>(frame.size()), &sent, kTimeoutMs);
    }
    // One read of the largest transfer; the libusb result, and the bytes in answer.
    int Read(libusb_device_handle* handle, Bytes* answer)
    {
        answer->assign(kReadSize, 0);
        int got = 0;
        const int result = libusb_bulk_transfer(handle, Platform::Usb::kEndpointBulkIn, answer->data(), kReadSize,
                                                &got, kTimeoutMs);
        answer->resize(static_cast<size_t>(got));
        return result;
    }
    // Handles libusb's events until done says so; false after maxMs.
    bool HandleEventsUntil(const std::function<bool()>& done, int maxMs = static_cast<int>(kTimeoutMs))
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
        while (!done() && std::chrono::steady_clock::now() < end) {
            timeval tick{0, 10000};
            libusb_handle_events_timeout_completed(context, &tick, nullptr);
        }
        return done();
    }

    Sim::CInstrumentConfig config;
    std::unique_ptr<CUsbfsInstrument> instrument;
    libusb_context* context = nullptr;

private:
    std::vector<libusb_device_handle*> handles_;
};

} // namespace Arc4Testing
