#include "sim/gadget/GadgetInstrument.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <linux/usb/ch9.h>
#include <linux/usb/gadgetfs.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "platform/bus/UsbIds.h"
#include "sim/bus/InterruptRecord.h"

namespace Sim {

namespace Usb = Platform::Usb;

namespace {

// GadgetFS's message that describes the device: this tag, the full-speed configuration, the
// high-speed one, the device descriptor.
constexpr uint32_t kDeviceConfigTag = 0;
constexpr uint16_t kFullSpeedBulkMaxPacket = 64;
// The records a host has not read yet, the newest kept.
constexpr size_t kMaxQueuedRecords = 32;
// How long a restart waits for the answers due to be read before it leaves all the same.
constexpr auto kLeaveWait = std::chrono::milliseconds(200);

// The controller's ep0 file: the one GadgetFS names after it, the only one before the device is
// described.
std::string ControllerFile(const std::string& directory, std::string* why)
{
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) {
        *why = "cannot read " + directory + " (is GadgetFS mounted there?): " + std::strerror(errno);
        return {};
    }
    std::string chip;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && name.rfind("ep", 0) != 0) {
            chip = name;
        }
    }
    closedir(dir);
    if (chip.empty()) {
        *why = "no controller's file in " + directory;
    }
    return chip;
}

} // namespace

CGadgetInstrument::CGadgetInstrument(const CInstrumentConfig& config, const CGadgetSettings& settings,
                                     IFlashStore* store, const CFlashState* kept)
    : settings_(settings),
      core_(store != nullptr ? std::make_unique<CVirtualInstrument>(config, static_cast<IInstrumentLink&>(*this), *store, kept)
                             : std::make_unique<CVirtualInstrument>(config, static_cast<IInstrumentLink&>(*this)))
{
    core_->SetDisplayListener([this](const std::string& line) {
        OnDisplay();
        if (displayListener_) {
            displayListener_(line);
        }
    });
}

CGadgetInstrument::~CGadgetInstrument()
{
    StopEndpoints();
}

bool CGadgetInstrument::Start(std::string* why)
{
    wake_ = CFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake_) {
        *why = std::string("eventfd: ") + std::strerror(errno);
        return false;
    }
    chip_ = ControllerFile(settings_.directory, why);
    return !chip_.empty() && Plug(why);
}

void CGadgetInstrument::Stop()
{
    stopWanted_ = true;
    Wake();
}

void CGadgetInstrument::Wake()
{
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(wake_.Get(), &one, sizeof one);
}

bool CGadgetInstrument::PowerWasCut() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return powerCut_;
}

void CGadgetInstrument::SetDisplayListener(std::function<void(const std::string&)> listener)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    displayListener_ = std::move(listener);
}

void CGadgetInstrument::SetNoteListener(std::function<void(const std::string&)> listener)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    core_->SetNoteListener(std::move(listener));
}

std::string CGadgetInstrument::InstalledLine() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return core_->InstalledLine();
}

CUsbFace CGadgetInstrument::Face() const
{
    return CUsbFace{CUsbIdentity{core_->Describe(), false, settings_.serial}, settings_.subclass};
}

// Describing the device to GadgetFS binds it to the controller: the host sees it arrive.
bool CGadgetInstrument::Plug(std::string* why)
{
    std::vector<uint8_t> message(sizeof kDeviceConfigTag);
    std::memcpy(message.data(), &kDeviceConfigTag, sizeof kDeviceConfigTag);
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        const CUsbFace face = Face();
        for (const std::vector<uint8_t>& part :
             {FullSpeedConfigurationDescriptor(face), ConfigurationDescriptor(face), DeviceDescriptor(face)}) {
            message.insert(message.end(), part.begin(), part.end());
        }
    }
    const std::string path = settings_.directory + "/" + chip_;
    ep0_ = CFd(open(path.c_str(), O_RDWR | O_CLOEXEC));
    if (!ep0_) {
        *why = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    if (write(ep0_.Get(), message.data(), message.size()) != static_cast<ssize_t>(message.size())) {
        *why = "GadgetFS refused the descriptors: " + std::string(std::strerror(errno));
        ep0_.Reset();
        return false;
    }
    return true;
}

// Closing ep0 unbinds the device from the controller: the host sees it leave.
void CGadgetInstrument::Unplug()
{
    StopEndpoints();
    ep0_.Reset();
}

bool CGadgetInstrument::Run(std::string* why)
{
    for (;;) {
        int timeoutMs = -1;
        bool leave = false;
        bool rejoin = false;
        bool finished = false;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            timers_.RunDue();
            const auto now = CTimerQueue::Clock::now();
            if (leaveWanted_ && ((answers_.empty() && !sending_) || !configured_ || now >= leaveBy_ || gone_)) {
                leaveWanted_ = false;
                leave = true;
            }
            rejoin = std::exchange(rejoinWanted_, false);
            finished = gone_ || stopWanted_;
            std::optional<CTimerQueue::Clock::time_point> due = timers_.NextDue();
            if (leaveWanted_ && (!due || leaveBy_ < *due)) {
                due = leaveBy_;
            }
            if (due) {
                const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(*due - now).count() + 1;
                timeoutMs = static_cast<int>(std::max<long long>(0, wait));
            }
        }
        if (finished) {
            Unplug();
            return true;
        }
        if (leave) {
            Unplug();
            const std::lock_guard<std::mutex> lock(mutex_);
            Boot();
            continue;
        }
        if (rejoin && !Plug(why)) {
            return false;
        }
        pollfd fds[2] = {{wake_.Get(), POLLIN, 0}, {ep0_.Get(), POLLIN, 0}};
        const nfds_t count = ep0_ ? 2 : 1;
        if (poll(fds, count, timeoutMs) < 0 && errno != EINTR) {
            *why = std::string("poll: ") + std::strerror(errno);
            return false;
        }
        if (fds[0].revents & POLLIN) {
            uint64_t wakes = 0;
            [[maybe_unused]] const ssize_t taken = read(wake_.Get(), &wakes, sizeof wakes);
        }
        if (count == 2 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) && !HandleEvents(why)) {
            return false;
        }
    }
}

bool CGadgetInstrument::HandleEvents(std::string* why)
{
    usb_gadgetfs_event events[5];
    const ssize_t n = read(ep0_.Get(), events, sizeof events);
    if (n < 0) {
        // EIDRM: a request was abandoned by the host, told before what follows it.
        if (errno == EINTR || errno == EAGAIN || errno == EIDRM) {
            return true;
        }
        *why = std::string("reading ep0: ") + std::strerror(errno);
        return false;
    }
    for (size_t i = 0; i < static_cast<size_t>(n) / sizeof events[0]; ++i) {
        switch (events[i].type) {
        case GADGETFS_CONNECT:
            packetSize_ = events[i].u.speed == USB_SPEED_HIGH ? kBulkMaxPacket : kFullSpeedBulkMaxPacket;
            break;
        case GADGETFS_DISCONNECT:
            StopEndpoints();
            break;
        case GADGETFS_SETUP:
            HandleSetup(events[i].u.setup);
            break;
        default:
            break;
        }
    }
    return true;
}

// GadgetFS answers the device and configuration descriptors itself and passes every other request
// here. An answer is a write of ep0, an acknowledgement a read of none of it; I/O the wrong way
// stalls the request.
void CGadgetInstrument::HandleSetup(const usb_ctrlrequest& request)
{
    const Platform::Bus::CSetupPacket setup{request.bRequestType, request.bRequest, request.wValue, request.wIndex,
                                            request.wLength};
    uint8_t none = 0;
    const bool standardOut = (setup.requestType & USB_TYPE_MASK) == USB_TYPE_STANDARD && !(setup.requestType & USB_DIR_IN);
    // SET_CONFIGURATION and SET_INTERFACE start the endpoints afresh, with nothing owed to an
    // earlier host; they are acknowledged once the endpoints are up.
    if (standardOut && setup.requestType == USB_RECIP_DEVICE && setup.request == USB_REQ_SET_CONFIGURATION) {
        if (setup.value == Usb::kConfigurationValue) {
            StartEndpoints();
        } else {
            StopEndpoints();
        }
        [[maybe_unused]] const ssize_t acked = read(ep0_.Get(), &none, 0);
        return;
    }
    if (standardOut && setup.requestType == USB_RECIP_INTERFACE && setup.request == USB_REQ_SET_INTERFACE &&
        setup.value == 0 && setup.index == Usb::kInterfaceNumber) {
        StartEndpoints();
        [[maybe_unused]] const ssize_t acked = read(ep0_.Get(), &none, 0);
        return;
    }
    if (setup.requestType & USB_DIR_IN) {
        CUsbAnswer answer;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            answer = AnswerUsbControlIn(setup, Face());
        }
        if (answer.status != 0) {
            [[maybe_unused]] const ssize_t stalled = read(ep0_.Get(), &none, 0);
        } else {
            [[maybe_unused]] const ssize_t sent = write(ep0_.Get(), answer.data.data(), answer.data.size());
        }
        return;
    }
    [[maybe_unused]] const ssize_t stalled = write(ep0_.Get(), &none, 0);
}

void CGadgetInstrument::StartEndpoints()
{
    StopEndpoints();
    std::vector<uint8_t> fullSpeed;
    std::vector<uint8_t> highSpeed;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        fullSpeed = FullSpeedConfigurationDescriptor(Face());
        highSpeed = ConfigurationDescriptor(Face());
        configured_ = true;
        ++configuration_;
    }
    endpoints_ = std::make_unique<CGadgetEndpoints>(settings_.directory, fullSpeed, highSpeed, packetSize_,
                                                    static_cast<IGadgetSide&>(*this));
    if (!endpoints_->Failure().empty()) {
        std::fprintf(stderr, "arc4-gadget: %s\n", endpoints_->Failure().c_str());
    }
}

// What was still to be sent is dropped with the configuration.
void CGadgetInstrument::StopEndpoints()
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        configured_ = false;
        ++configuration_;
        answers_.clear();
        records_.clear();
    }
    sendable_.notify_all();
    if (endpoints_) {
        endpoints_->Stop();
        endpoints_.reset();
    }
}

void CGadgetInstrument::Frame(std::vector<uint8_t> frame)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    if (configured_) {
        core_->Receive(frame.data(), frame.size());
    }
}

std::optional<std::vector<uint8_t>> CGadgetInstrument::NextAnswer()
{
    std::unique_lock<std::mutex> lock(mutex_);
    sendable_.wait(lock, [&] { return !configured_ || !answers_.empty(); });
    if (!configured_) {
        return std::nullopt;
    }
    std::vector<uint8_t> answer = std::move(answers_.front());
    answers_.pop_front();
    sending_ = true;
    return answer;
}

void CGadgetInstrument::AnswerSent()
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        sending_ = false;
        if (!leaveWanted_) {
            return;
        }
    }
    Wake();
}

std::optional<std::vector<uint8_t>> CGadgetInstrument::NextRecord()
{
    std::unique_lock<std::mutex> lock(mutex_);
    sendable_.wait(lock, [&] { return !configured_ || !records_.empty(); });
    if (!configured_) {
        return std::nullopt;
    }
    std::vector<uint8_t> record = std::move(records_.front());
    records_.pop_front();
    return record;
}

// Under the lock, from the core.
void CGadgetInstrument::OnDisplay()
{
    ++displayLines_;
    if (!configured_ || !SendsInterruptRecords(core_->Config().productId)) {
        return;
    }
    records_.push_back(DisplayChangedRecord(displayLines_));
    while (records_.size() > kMaxQueuedRecords) {
        records_.pop_front();
    }
    sendable_.notify_all();
}

void CGadgetInstrument::Transmit(std::vector<uint8_t> frame, uint32_t latencyMs)
{
    const auto send = [this, configuration = configuration_](std::vector<uint8_t>& answer) {
        if (configured_ && configuration == configuration_) {
            answers_.push_back(std::move(answer));
            sendable_.notify_all();
        }
    };
    if (latencyMs == 0) {
        send(frame);
        return;
    }
    timers_.After(latencyMs, [send, frame = std::move(frame)]() mutable { send(frame); });
    Wake();
}

// The core asks from within its handling of a frame: the instrument leaves once the answers due
// have been read (or after a moment, when the host reads none), and comes back after its boot time.
void CGadgetInstrument::Restart(uint32_t bootTimeMs)
{
    leaveWanted_ = true;
    leaveBy_ = CTimerQueue::Clock::now() + kLeaveWait;
    bootTimeMs_ = bootTimeMs;
    Wake();
}

// Off the bus, under the lock: the boot time runs from now.
void CGadgetInstrument::Boot()
{
    timers_.After(bootTimeMs_, [this] {
        if (gone_) {
            return;
        }
        core_->CompleteRestart();
        rejoinWanted_ = true;
    });
}

void CGadgetInstrument::LeaveBus()
{
    gone_ = true;
    Wake();
}

// On USB a power cut is the device gone from the bus, at once.
void CGadgetInstrument::CutPower()
{
    powerCut_ = true;
    gone_ = true;
    Wake();
}

} // namespace Sim
