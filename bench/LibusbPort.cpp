/*
 * Carries frames over libusb's synchronous bulk transfers, each of which blocks until it
 * completes, fails or times out. The constructor takes the context, the device handle and the
 * interface in that order, and the destructor gives them back in reverse. ReceiveFrame reads into
 * the port's own buffer and passes the bytes to the frame layer, which dispatches them to the
 * registered protocols.
 */
#include "bench/LibusbPort.h"

#include <cstdio>
#include <stdexcept>

namespace Arc4Bench {

namespace {

constexpr uint16_t kVendorId = 0x1d5a;
constexpr int kMainInterface = 0;
constexpr unsigned char kBulkOut = 0x01;
constexpr unsigned char kBulkIn = 0x81;
// One read of this size takes one whole answer, which the device ends with a short or a
// zero-length packet.
constexpr int kReadSize = 49152;
constexpr unsigned int kTimeoutMs = 5000;

std::runtime_error Failure(const std::string& step, int code)
{
    return std::runtime_error(step + ": " + libusb_error_name(code));
}

} // namespace

CLibusbPort::CLibusbPort(uint16_t productId) : received_(kReadSize)
{
    if (const int code = libusb_init(&context_); code != 0) {
        throw Failure("libusb_init", code);
    }
    device_ = libusb_open_device_with_vid_pid(context_, kVendorId, productId);
    if (device_ == nullptr) {
        libusb_exit(context_);
        char ids[16];
        std::snprintf(ids, sizeof ids, "%04x:%04x", kVendorId, productId);
        throw std::runtime_error(std::string("no USB device ") + ids + " that this user may open");
    }
    // The first failure stays in code, skips the remaining steps and reaches the cleanup below.
    int code = libusb_claim_interface(device_, kMainInterface);
    // As the USB layer does on opening: the device drops what it owed an earlier host.
    if (code == 0) {
        code = libusb_set_interface_alt_setting(device_, kMainInterface, 0);
    }
    if (code == 0) {
        packetSize_ = libusb_get_max_packet_size(libusb_get_device(device_), kBulkOut);
        code = packetSize_ > 0 ? 0 : packetSize_;
    }
    // A constructor that throws gets no destructor call, so the handle and then its context are
    // released here.
    if (code != 0) {
        libusb_close(device_);
        libusb_exit(context_);
        throw Failure("claiming the interface", code);
    }
}

CLibusbPort::~CLibusbPort()
{
    libusb_release_interface(device_, kMainInterface);
    libusb_close(device_);
    libusb_exit(context_);
}

int32_t CLibusbPort::Send(Vaskel::Port::CProtocolBase&, Vaskel::Port::CBitBuffer& buffer)
{
    // The buffer's position counts bits, libusb counts bytes.
    const int length = static_cast<int>(buffer.GetPos() / 8);
    int sent = 0;
    if (libusb_bulk_transfer(device_, kBulkOut, buffer.GetData(), length, &sent, kTimeoutMs) != 0 || sent != length) {
        return -1;
    }
    // A frame that fills its last packet needs an empty one to mark its end: with 512-byte
    // packets, 1024 bytes do, while 1000 end in a short packet of 488.
    if (length % packetSize_ == 0 && libusb_bulk_transfer(device_, kBulkOut, nullptr, 0, &sent, kTimeoutMs) != 0) {
        return -1;
    }
    return length;
}

void CLibusbPort::ReceiveFrame()
{
    int size = 0;
    if (const int code = libusb_bulk_transfer(device_, kBulkIn, received_.data(), kReadSize, &size, kTimeoutMs);
        code != 0) {
        throw Failure("bulk IN", code);
    }
    Vaskel::Port::CBitBuffer frame(received_.data(), static_cast<uint32_t>(size) * 8);
    if (const uint32_t code = OnReceive(frame); code != Vaskel::Port::kPortOk) {
        throw std::runtime_error(ErrorText({code, 0}));
    }
}

} // namespace Arc4Bench
