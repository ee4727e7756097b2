/*
 * Makes a fake bus device answer as an instrument would and records the USB events sent to a
 * test's target. PlugInstrument creates the device on the test's private bus, scripts its answers
 * and hands ownership to the caller. The recorder binds its handlers on construction, and they all
 * end in Keep, which fills the one list that Of filters and WaitFor polls while the event loop
 * runs.
 */
#include "usb/tests/UsbFixture.h"

#include "platform/bus/DriverInterface.h"
#include "port/testing/EventLoop.h"

namespace UsbTesting {

using Platform::Bus::CSetupPacket;

namespace {

// Low byte first, as USB sends it: 0x0120 becomes 0x20, 0x01.
std::vector<uint8_t> Le16(uint16_t value)
{
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
}

// Scripts three answers that must agree: the string's index from the driver, the descriptor's
// two-byte head, and the whole descriptor at the length that head gives.
void ScriptString(Arc4Testing::CFakeBusDevice& device, uint32_t indexCode, uint8_t index, const std::string& text)
{
    // Two header bytes plus two per character, so "Main" gives 10. The length is a single byte,
    // which limits the text to 126 characters.
    std::vector<uint8_t> descriptor{static_cast<uint8_t>(2 + 2 * text.size()), 3};
    for (char c : text) {
        descriptor.push_back(static_cast<uint8_t>(c));
        descriptor.push_back(0);
    }
    device.ScriptDriverAnswer(indexCode, 0, {index});
    // Descriptor type 3 goes in the high byte and the index in the low one: index 2 asks for
    // 0x0302.
    const uint16_t value = static_cast<uint16_t>(0x0300 | index);
    device.ScriptControlAnswer({0x80, 6, value, 0x0409, 2}, 0, {descriptor[0], 3});
    device.ScriptControlAnswer({0x80, 6, value, 0x0409, descriptor[0]}, 0, descriptor);
}

} // namespace

void ScriptInstrument(Arc4Testing::CFakeBusDevice& device, const CInstrumentAnswers& answers)
{
    device.ScriptDriverAnswer(Platform::kIoctlDriverName, 0,
                              std::vector<uint8_t>(answers.driverName.begin(), answers.driverName.end()));
    std::vector<uint8_t> descriptor(18, 0);
    descriptor[0] = 18;
    descriptor[1] = 1;
    descriptor[8] = 0x5A;
    descriptor[9] = 0x1D;
    descriptor[10] = static_cast<uint8_t>(answers.productId);
    descriptor[11] = static_cast<uint8_t>(answers.productId >> 8);
    device.ScriptControlAnswer({0x80, 6, 0x0100, 0, 18}, 0, descriptor);
    ScriptString(device, Platform::kIoctlManufacturerIndex, 1, "Quarnel");
    ScriptString(device, Platform::kIoctlProductIndex, 2, answers.productName);
    ScriptString(device, Platform::kIoctlInterfaceIndex, 3, "Main");
    ScriptString(device, Platform::kIoctlExtraIndex, 4, "SN 0042");
    device.ScriptDriverAnswer(Platform::kIoctlInterfaceNumber, 0, Le16(0));
    device.ScriptControlAnswer({0xC1, 9, 0, 0, 2}, 0, Le16(answers.kind));
    device.ScriptControlAnswer({0xC1, 6, 0, 0, 255}, 0, {'a', 'r', 'c', 0, 'x'});
    // The 32-bit size goes out low half first: 16384 becomes 0x00, 0x40, 0x00, 0x00.
    std::vector<uint8_t> size = Le16(static_cast<uint16_t>(answers.maxMessageSize));
    const std::vector<uint8_t> high = Le16(static_cast<uint16_t>(answers.maxMessageSize >> 16));
    size.insert(size.end(), high.begin(), high.end());
    device.ScriptControlAnswer({0xC0, 8, 0, 0, 4}, 0, size);
    device.ScriptControlAnswer({0xC0, 4, 0, 0, 2}, 0, Le16(answers.osVersion));
    device.ScriptControlAnswer({0xC0, 5, 0, 0, 2}, 0, Le16(answers.osBuild));
    for (uint8_t request : {0, 1, 2, 3}) {
        device.ScriptControlAnswer({0xC0, request, 0, 0, 2}, 0, Le16(request));
    }
}

CEventRecorder::CEventRecorder()
{
    using namespace Brakk::USB;
    for (const auto* type : {&EVT_USB_DEVICE_ARRIVAL, &EVT_USB_DEVICE_REMOVAL, &EVT_USB_DEVICE_BUSY,
                             &EVT_USB_DEVICE_ERROR, &EVT_USB_STREAM_OPENED, &EVT_USB_STREAM_CLOSED}) {
        Bind(*type, &CEventRecorder::Keep, this);
    }
    // A handler must take the event's own class, so a lambda passes it on to Keep as the base.
    Bind(EVT_USB_STREAM_ERROR, [this](CResultEvent& event) { Keep(event); });
    for (const auto* type : {&EVT_USB_READ, &EVT_USB_WRITE, &EVT_USB_INTERRUPT}) {
        Bind(*type, [this](CIOEvent& event) { Keep(event); });
    }
}

void CEventRecorder::Keep(Brakk::USB::CEvent& event)
{
    // The event handled may not outlive its handler, so the list owns a clone.
    events.emplace_back(static_cast<Brakk::USB::CEvent*>(event.Clone()));
}

std::vector<const Brakk::USB::CEvent*> CEventRecorder::Of(wxEventType type) const
{
    // Borrowed pointers, valid as long as the recorder keeps its events.
    std::vector<const Brakk::USB::CEvent*> found;
    for (const auto& event : events) {
        if (event->GetEventType() == type) {
            found.push_back(event.get());
        }
    }
    return found;
}

bool CEventRecorder::WaitFor(wxEventType type, size_t count, int maxMs) const
{
    // Counts from the recorder's start, not from this call, so a second arrival needs a count of
    // 2.
    return Arc4Testing::RunEventLoopUntil([&] { return Of(type).size() >= count; }, maxMs);
}

std::unique_ptr<Arc4Testing::CFakeBusDevice> UsbTest::PlugInstrument(const std::string& unique,
                                                                    const CInstrumentAnswers& answers)
{
    auto device = std::make_unique<Arc4Testing::CFakeBusDevice>(bus.Directory(), Platform::kClassPatchbayQ2, unique);
    ScriptInstrument(*device, answers);
    return device;
}

} // namespace UsbTesting
