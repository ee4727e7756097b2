#include "sim/gadget/GadgetEndpoints.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include "platform/bus/DriverInterface.h"

namespace Sim {

namespace {

// The controller's endpoints that become 0x01, 0x81 and 0x82 (dummy_hcd names them so; GadgetFS
// keeps the number a name gives).
constexpr const char* kBulkOutName = "ep1out-bulk";
constexpr const char* kBulkInName = "ep1in-bulk";
constexpr const char* kInterruptInName = "ep2in-bulk";

// The endpoint descriptors in a configuration descriptor: after the configuration's 9 bytes and
// the interface's 9, 7 bytes each in the order out, in, interrupt.
constexpr size_t kFirstEndpoint = 18;
constexpr size_t kEndpointSize = 7;
// GadgetFS's message that configures an endpoint.
constexpr uint32_t kEndpointConfigTag = 1;

// A read longer than the largest frame by one packet: a frame that fits ends within it with its
// short or zero-length packet; one that fills it is too long.
constexpr size_t kReadSize = Platform::kMaxBulkTransfer + 512;

// The signal that interrupts a thread's read or write: it does nothing but make the call return.
constexpr int kInterruptSignal = SIGUSR2;

void Nothing(int) {}

void InstallInterruptSignal()
{
    struct sigaction action {};
    action.sa_handler = Nothing;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: the call fails with EINTR
    sigaction(kInterruptSignal, &action, nullptr);
}

// The endpoint file, enabled with its full-speed and high-speed descriptors.
CFd OpenEndpoint(const std::string& directory, const char* name, size_t index, const std::vector<uint8_t>& fullSpeed,
                 const std::vector<uint8_t>& highSpeed, std::string* why)
{
    const std::string path = directory + "/" + name;
    CFd fd(open(path.c_str(), O_RDWR | O_CLOEXEC));
    if (!fd) {
        *why = "cannot open " + path + ": " + std::strerror(errno);
        return {};
    }
    const size_t at = kFirstEndpoint + index * kEndpointSize;
    if (fullSpeed.size() < at + kEndpointSize || highSpeed.size() < at + kEndpointSize) {
        *why = "no descriptor for " + path;
        return {};
    }
    std::vector<uint8_t> message(sizeof kEndpointConfigTag);
    std::memcpy(message.data(), &kEndpointConfigTag, sizeof kEndpointConfigTag);
    message.insert(message.end(), fullSpeed.begin() + static_cast<std::ptrdiff_t>(at),
                   fullSpeed.begin() + static_cast<std::ptrdiff_t>(at + kEndpointSize));
    message.insert(message.end(), highSpeed.begin() + static_cast<std::ptrdiff_t>(at),
                   highSpeed.begin() + static_cast<std::ptrdiff_t>(at + kEndpointSize));
    if (write(fd.Get(), message.data(), message.size()) != static_cast<ssize_t>(message.size())) {
        *why = "cannot enable " + path + ": " + std::strerror(errno);
        return {};
    }
    return fd;
}

bool WriteWhole(int fd, const uint8_t* data, size_t size)
{
    return write(fd, data, size) == static_cast<ssize_t>(size);
}

} // namespace

CGadgetEndpoints::CGadgetEndpoints(const std::string& directory, const std::vector<uint8_t>& fullSpeed,
                                   const std::vector<uint8_t>& highSpeed, uint16_t packetSize, IGadgetSide& side)
    : side_(side), packetSize_(packetSize)
{
    InstallInterruptSignal();
    out_ = OpenEndpoint(directory, kBulkOutName, 0, fullSpeed, highSpeed, &failure_);
    if (out_) {
        in_ = OpenEndpoint(directory, kBulkInName, 1, fullSpeed, highSpeed, &failure_);
    }
    if (in_) {
        records_ = OpenEndpoint(directory, kInterruptInName, 2, fullSpeed, highSpeed, &failure_);
    }
    if (!records_) {
        return;
    }
    reader_ = std::thread([this] { ReadFrames(); });
    sender_ = std::thread([this] { SendAnswers(); });
    recorder_ = std::thread([this] { SendRecords(); });
}

CGadgetEndpoints::~CGadgetEndpoints()
{
    Stop();
}

void CGadgetEndpoints::Stop()
{
    stopping_ = true;
    Interrupt(reader_, readerDone_);
    Interrupt(sender_, senderDone_);
    Interrupt(recorder_, recorderDone_);
}

// A signal that comes before the thread enters its call interrupts nothing, so it is sent again
// until the thread has ended.
void CGadgetEndpoints::Interrupt(std::thread& thread, const std::atomic<bool>& done)
{
    if (!thread.joinable()) {
        return;
    }
    while (!done) {
        pthread_kill(thread.native_handle(), kInterruptSignal);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    thread.join();
}

// Each read ends at the transfer's short or zero-length packet, or when the buffer is full; a
// transfer that fills it goes on into the next read and is dropped whole.
void CGadgetEndpoints::ReadFrames()
{
    std::vector<uint8_t> buffer(kReadSize);
    std::vector<uint8_t> frame;
    bool tooLong = false;
    while (!stopping_) {
        const ssize_t n = read(out_.Get(), buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;  // the host is gone: the configuration has ended
        }
        if (!tooLong) {
            frame.insert(frame.end(), buffer.begin(), buffer.begin() + n);
            tooLong = frame.size() > Platform::kMaxBulkTransfer;
        }
        if (static_cast<size_t>(n) < buffer.size()) {
            if (!tooLong && !frame.empty()) {
                side_.Frame(std::move(frame));
            }
            frame.clear();
            tooLong = false;
        }
    }
    readerDone_ = true;
}

// A write is one transfer; an answer that fills its last packet is ended by a zero-length one.
void CGadgetEndpoints::SendAnswers()
{
    while (!stopping_) {
        const std::optional<std::vector<uint8_t>> answer = side_.NextAnswer();
        if (!answer) {
            break;
        }
        const bool sent = WriteWhole(in_.Get(), answer->data(), answer->size()) &&
                          (answer->size() % packetSize_ != 0 || WriteWhole(in_.Get(), answer->data(), 0));
        side_.AnswerSent();
        if (!sent) {
            break;
        }
    }
    senderDone_ = true;
}

void CGadgetEndpoints::SendRecords()
{
    while (!stopping_) {
        const std::optional<std::vector<uint8_t>> record = side_.NextRecord();
        if (!record || !WriteWhole(records_.Get(), record->data(), record->size())) {
            break;
        }
    }
    recorderDone_ = true;
}

} // namespace Sim
