// The instrument emulated at usbfs, reached through plain libusb as a host program reaches a real
// one: found by its vendor and product, described by its descriptors, strings and vendor requests,
// a frame out and its answer in, display lines as interrupt records, one holder of the interface at
// a time, and each of its faults; a restart seen as the device leaving and another arriving, and a
// device pulled out in the middle of a transfer.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "port/Frame.h"
#include "sim/usbfs/testing/NoFileOverride.h"
#include "sim/usbfs/testing/tests/LibusbHost.h"
#include "sim/usbfs/testing/tests/WindowsDescriptorBytes.h"

using namespace Arc4Testing;
namespace Usb = Platform::Usb;

namespace {

constexpr uint8_t kFirmwareKind = 2;
constexpr uint8_t kOsVersion = 4;
constexpr uint8_t kInterfaceKind = 9;

Bytes QueryVersion()
{
    return BuildFrame(Vaskel::Port::kProtocolCtrl, 0, 0, {});
}

Bytes Reboot(bool intoUpdateMode)
{
    return BuildFrame(Vaskel::Port::kProtocolCtrl, 0, 4, Bytes{static_cast<uint8_t>(intoUpdateMode ? 4 : 0)});
}

// The version reply of an instrument with OS 131, in its normal mode or its update mode.
Bytes VersionReply(uint8_t mode)
{
    Bytes payload = Hex("01 04 00 83 00 00 00 00 00 00 00 00 00 00");
    payload[4] = mode;
    return BuildFrame(Vaskel::Port::kProtocolCtrl, 0, 1, payload);
}

// A vendor request's answer; the libusb result when it fails.
std::tuple<int, Bytes> Vendor(libusb_device_handle* handle, uint8_t request, uint16_t length, bool toInterface = false)
{
    Bytes answer(length);
    const int result = libusb_control_transfer(handle, toInterface ? 0xC1 : 0xC0, request, 0, 0, answer.data(), length,
                                               CLibusbHost::kTimeoutMs);
    answer.resize(result < 0 ? 0 : static_cast<size_t>(result));
    return {result < 0 ? result : 0, answer};
}

std::string StringAt(libusb_device_handle* handle, uint8_t index)
{
    unsigned char text[256] = {};
    const int length = libusb_get_string_descriptor_ascii(handle, index, text, sizeof text);
    return length < 0 ? "(" + std::string(libusb_error_name(length)) + ")"
                      : std::string(reinterpret_cast<char*>(text), static_cast<size_t>(length));
}

struct CHotplugEvent {
    libusb_hotplug_event event;
    uint8_t address;
    bool operator==(const CHotplugEvent&) const = default;
};

int OnHotplug(libusb_context*, libusb_device* device, libusb_hotplug_event event, void* events)
{
    static_cast<std::vector<CHotplugEvent>*>(events)->push_back({event, libusb_get_device_address(device)});
    return 0;
}

// An asynchronous read of the largest transfer, and how it ended.
struct CPendingRead {
    explicit CPendingRead(libusb_device_handle* handle) : transfer(libusb_alloc_transfer(0)), buffer(49152)
    {
        libusb_fill_bulk_transfer(
            transfer, handle, Usb::kEndpointBulkIn, buffer.data(), static_cast<int>(buffer.size()),
            [](libusb_transfer* done) { static_cast<CPendingRead*>(done->user_data)->ended = true; }, this,
            CLibusbHost::kTimeoutMs);
    }
    ~CPendingRead() { libusb_free_transfer(transfer); }

    libusb_transfer* transfer;
    Bytes buffer;
    bool ended = false;
};

using EmulatedInstrument = CLibusbHost;

} // namespace

TEST_F(EmulatedInstrument, TheDeviceAsTheHostFindsIt)
{
    config.osVersion = 131;
    Start();
    libusb_device_handle* handle = OpenDevice();
    ASSERT_TRUE(handle);
    libusb_device* device = libusb_get_device(handle);
    EXPECT_EQ(libusb_get_bus_number(device), instrument->Bus());
    EXPECT_EQ(libusb_get_device_address(device), instrument->Address());
    EXPECT_EQ(libusb_get_device_speed(device), LIBUSB_SPEED_HIGH);

    libusb_device_descriptor descriptor{};
    ASSERT_EQ(libusb_get_device_descriptor(device, &descriptor), 0);
    EXPECT_EQ(StringAt(handle, descriptor.iManufacturer), "Quarnel Audio");
    EXPECT_EQ(StringAt(handle, descriptor.iProduct), "Zenthe Arc 4");
    EXPECT_EQ(StringAt(handle, descriptor.iSerialNumber), "A4-000001");

    libusb_config_descriptor* configuration = nullptr;
    ASSERT_EQ(libusb_get_active_config_descriptor(device, &configuration), 0);
    ASSERT_EQ(configuration->bNumInterfaces, 1);
    const libusb_interface_descriptor& interface = configuration->interface[0].altsetting[0];
    EXPECT_EQ(interface.bInterfaceClass, Usb::kInterfaceClassVendor);
    EXPECT_EQ(interface.bInterfaceSubClass, Usb::kSubclassGeneric);
    EXPECT_EQ(StringAt(handle, interface.iInterface), "Control");
    ASSERT_EQ(interface.bNumEndpoints, 3);
    std::vector<std::tuple<uint8_t, uint8_t, uint16_t>> endpoints;
    for (int i = 0; i < interface.bNumEndpoints; ++i) {
        const libusb_endpoint_descriptor& endpoint = interface.endpoint[i];
        endpoints.emplace_back(endpoint.bEndpointAddress, endpoint.bmAttributes, endpoint.wMaxPacketSize);
    }
    libusb_free_config_descriptor(configuration);
    EXPECT_EQ(endpoints, (std::vector<std::tuple<uint8_t, uint8_t, uint16_t>>{
                             {0x01, LIBUSB_TRANSFER_TYPE_BULK, 512},
                             {0x81, LIBUSB_TRANSFER_TYPE_BULK, 512},
                             {0x82, LIBUSB_TRANSFER_TYPE_INTERRUPT, 16}}));

    ASSERT_EQ(libusb_claim_interface(handle, Usb::kInterfaceNumber), 0);
    EXPECT_EQ(Vendor(handle, kFirmwareKind, 2), std::make_tuple(0, Hex("00 00")));
    EXPECT_EQ(Vendor(handle, kOsVersion, 2), std::make_tuple(0, Hex("83 00")));
    EXPECT_EQ(Vendor(handle, kInterfaceKind, 2, true), std::make_tuple(0, Hex("00 00")));
    EXPECT_EQ(std::get<0>(Vendor(handle, 7, 2)), LIBUSB_ERROR_PIPE) << "an unknown request is stalled";
    instrument->StallRequest(kOsVersion);
    EXPECT_EQ(std::get<0>(Vendor(handle, kOsVersion, 2)), LIBUSB_ERROR_PIPE);
    EXPECT_EQ(Vendor(handle, kFirmwareKind, 2), std::make_tuple(0, Hex("00 00")));
}

// The BOS descriptor as libusb reads and takes it apart, and the descriptor set its capability
// names, in the instrument's normal and its update mode alike.
TEST_F(EmulatedInstrument, WhatWindowsReadsToBindItsDriver)
{
    for (const bool updateMode : {false, true}) {
        config.updateMode = updateMode;
        Start();
        libusb_device_handle* handle = OpenDevice();
        ASSERT_TRUE(handle);
        libusb_device_descriptor device{};
        ASSERT_EQ(libusb_get_device_descriptor(libusb_get_device(handle), &device), 0);
        EXPECT_EQ(device.bcdUSB, 0x0201) << "a host asks for the BOS from 2.01 on";

        libusb_bos_descriptor* bos = nullptr;
        ASSERT_EQ(libusb_get_bos_descriptor(handle, &bos), 0) << updateMode;
        Bytes read{bos->bLength, bos->bDescriptorType, static_cast<uint8_t>(bos->wTotalLength),
                   static_cast<uint8_t>(bos->wTotalLength >> 8), bos->bNumDeviceCaps};
        for (uint8_t i = 0; i < bos->bNumDeviceCaps; ++i) {
            const libusb_bos_dev_capability_descriptor* capability = bos->dev_capability[i];
            read.insert(read.end(), {capability->bLength, capability->bDescriptorType, capability->bDevCapabilityType});
            read.insert(read.end(), capability->dev_capability_data,
                        capability->dev_capability_data + capability->bLength - 3);
        }
        libusb_free_bos_descriptor(bos);
        EXPECT_EQ(read, BosBytes()) << updateMode;

        Bytes set(255);
        const int length = libusb_control_transfer(handle, 0xC0, kMsOsVendorCode, 0, kMsOsDescriptorIndex, set.data(),
                                                   static_cast<uint16_t>(set.size()), kTimeoutMs);
        ASSERT_GE(length, 0) << libusb_error_name(length);
        set.resize(static_cast<size_t>(length));
        EXPECT_EQ(set, MsOsSetBytes()) << updateMode;

        Close(handle);
        libusb_exit(context);
        context = nullptr;
        instrument.reset();
    }
}

// With and without the kernel's scatter-gather: the read is one URB or three, and either way it
// ends with the answer.
TEST_F(EmulatedInstrument, AFrameOutAndItsAnswerIn)
{
    for (const bool scatterGather : {false, true}) {
        config.osVersion = 131;
        CUsbfsSettings settings;
        settings.scatterGather = scatterGather;
        Start(settings);
        libusb_device_handle* handle = Hold();
        ASSERT_TRUE(handle);
        for (int round = 0; round < 2; ++round) {
            ASSERT_EQ(Send(handle, QueryVersion()), 0);
            Bytes answer;
            ASSERT_EQ(Read(handle, &answer), 0) << scatterGather;
            EXPECT_EQ(answer, VersionReply(0)) << scatterGather;
        }
        Close(handle);
        libusb_exit(context);
        context = nullptr;
        instrument.reset();
    }
}

TEST_F(EmulatedInstrument, DisplayLinesArriveAsInterruptRecords)
{
    Start();
    libusb_device_handle* handle = Hold();
    ASSERT_TRUE(handle);
    for (const uint32_t id : {0u, 2u}) {  // the display protocol's begin and end: a line each
        ASSERT_EQ(Send(handle, BuildFrame(Vaskel::Port::kProtocolUI, 1, id, {})), 0);
        Bytes answer;
        ASSERT_EQ(Read(handle, &answer), 0);
    }
    for (const char* expected : {"01 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00",
                                 "01 00 00 00 02 00 00 00 00 00 00 00 00 00 00 00"}) {
        Bytes record(16);
        int got = 0;
        ASSERT_EQ(libusb_interrupt_transfer(handle, Usb::kEndpointInterruptIn, record.data(), 16, &got, kTimeoutMs), 0);
        EXPECT_EQ(record, Hex(expected));
    }
}

// One holder of the interface at a time; another program's hold refuses every claim.
TEST_F(EmulatedInstrument, OneHolderAtATime)
{
    Start();
    libusb_device_handle* first = Hold();
    libusb_device_handle* second = OpenDevice();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(libusb_claim_interface(second, Usb::kInterfaceNumber), LIBUSB_ERROR_BUSY);
    EXPECT_EQ(Send(second, QueryVersion()), LIBUSB_ERROR_IO) << "a transfer cannot take the interface either";
    Close(first);
    EXPECT_EQ(libusb_claim_interface(second, Usb::kInterfaceNumber), 0);
    EXPECT_EQ(libusb_release_interface(second, Usb::kInterfaceNumber), 0);

    instrument->HoldInterfaceElsewhere(true);
    EXPECT_EQ(libusb_claim_interface(second, Usb::kInterfaceNumber), LIBUSB_ERROR_BUSY);
    instrument->HoldInterfaceElsewhere(false);
    EXPECT_EQ(libusb_claim_interface(second, Usb::kInterfaceNumber), 0);
}

TEST_F(EmulatedInstrument, ANodeWithoutPermissionIsNotOpened)
{
    Start();
    instrument->DenyAccess(true);
    {
        const CWithoutFileOverride asAUser;
        int result = 0;
        EXPECT_FALSE(OpenDevice(&result));
        EXPECT_EQ(result, LIBUSB_ERROR_ACCESS);
    }
    instrument->DenyAccess(false);
    EXPECT_TRUE(OpenDevice());
}

// The answer runs past the host's read: libusb reports the overflow, and the instrument serves on.
TEST_F(EmulatedInstrument, AnAnswerThatOverrunsTheRead)
{
    config.osVersion = 131;
    Start();
    libusb_device_handle* handle = Hold();
    ASSERT_TRUE(handle);
    instrument->OverflowNextAnswer();
    ASSERT_EQ(Send(handle, QueryVersion()), 0);
    CPendingRead read(handle);
    ASSERT_EQ(libusb_submit_transfer(read.transfer), 0);
    ASSERT_TRUE(HandleEventsUntil([&] { return read.ended; }));
    EXPECT_EQ(read.transfer->status, LIBUSB_TRANSFER_OVERFLOW);

    ASSERT_EQ(Send(handle, QueryVersion()), 0);
    Bytes answer;
    ASSERT_EQ(Read(handle, &answer), 0);
    EXPECT_EQ(answer, VersionReply(0));
}

// The restart into update mode: the device at its address leaves, and after the boot time one
// arrives at the next address, in update mode.
TEST_F(EmulatedInstrument, ARestartIsTheDeviceLeavingAndAnotherArriving)
{
    config.osVersion = 131;
    Start();
    std::vector<CHotplugEvent> events;
    libusb_hotplug_callback_handle callback = 0;
    ASSERT_EQ(libusb_hotplug_register_callback(
                  context, LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT, 0, Usb::kVendorId,
                  LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY, OnHotplug, &events, &callback),
              0);
    libusb_device_handle* handle = Hold();
    ASSERT_TRUE(handle);
    const uint8_t before = instrument->Address();
    ASSERT_EQ(Send(handle, Reboot(true)), 0);
    ASSERT_TRUE(HandleEventsUntil([&] { return events.size() >= 2; }));
    const uint8_t after = instrument->Address();
    EXPECT_NE(after, before);
    EXPECT_EQ(events, (std::vector<CHotplugEvent>{{LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT, before},
                                                   {LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED, after}}));
    EXPECT_EQ(Send(handle, QueryVersion()), LIBUSB_ERROR_NO_DEVICE) << "the old handle is of a device that left";
    Close(handle);

    libusb_device_handle* back = Hold();
    ASSERT_TRUE(back);
    EXPECT_EQ(Vendor(back, kFirmwareKind, 2), std::make_tuple(0, Hex("04 00")));
    ASSERT_EQ(Send(back, QueryVersion()), 0);
    Bytes answer;
    ASSERT_EQ(Read(back, &answer), 0);
    EXPECT_EQ(answer, VersionReply(4));
    libusb_hotplug_deregister_callback(context, callback);
}

// Pulled out as a frame goes out: the write and the read under way end for want of a device, the
// host hears it leave, and nothing more can be sent.
TEST_F(EmulatedInstrument, UnpluggedInTheMiddleOfATransfer)
{
    Start();
    std::vector<CHotplugEvent> events;
    libusb_hotplug_callback_handle callback = 0;
    ASSERT_EQ(libusb_hotplug_register_callback(context, LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT, 0, Usb::kVendorId,
                                               LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY, OnHotplug, &events,
                                               &callback),
              0);
    libusb_device_handle* handle = Hold();
    ASSERT_TRUE(handle);
    CPendingRead read(handle);
    ASSERT_EQ(libusb_submit_transfer(read.transfer), 0);
    instrument->LeaveOnNextWrite();
    EXPECT_EQ(Send(handle, QueryVersion()), LIBUSB_ERROR_NO_DEVICE);
    ASSERT_TRUE(HandleEventsUntil([&] { return read.ended && !events.empty(); }));
    EXPECT_EQ(read.transfer->status, LIBUSB_TRANSFER_NO_DEVICE);
    EXPECT_EQ(events, (std::vector<CHotplugEvent>{{LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT, instrument->Address()}}));
    EXPECT_FALSE(instrument->Plugged());
    EXPECT_EQ(Send(handle, QueryVersion()), LIBUSB_ERROR_NO_DEVICE);
    libusb_hotplug_deregister_callback(context, callback);
}
