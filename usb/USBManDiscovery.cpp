// Discovery: which instruments are on the bus, which slot each one has, and what each one is.
#include <algorithm>

#include "platform/DeviceIo.h"
#include "platform/SystemError.h"
#include "platform/bus/DriverInterface.h"
#include "usb/DeviceQuery.h"
#include "usb/InterfaceClasses.h"
#include "usb/USBMan.h"

namespace Brakk::USB {

namespace {

// A driver whose name starts with this is never sent the queries of AskDevice; its device is
// described from its interface class alone.
constexpr char kLegacyDriverPrefix[] = "QUARNUSB";
// Stands in a 16-bit field until the device answers, so a reader can tell an unanswered request
// from a value of 0.
constexpr uint16_t kUnknown16 = 0xFFFF;

// Vendor requests of the maker's instruments.
constexpr uint8_t kRequestValue0 = 0;
constexpr uint8_t kRequestValue1 = 1;
constexpr uint8_t kRequestFirmwareKind = 2;
constexpr uint8_t kRequestBuildKind = 3;
constexpr uint8_t kRequestOsVersion = 4;
constexpr uint8_t kRequestOsBuild = 5;
constexpr uint8_t kRequestInterfaceInfo = 6;
constexpr uint8_t kRequestMaxMessageSize = 8;
constexpr uint8_t kRequestKind = 9;

// The products whose instruments send no interrupt records, whatever their class says.
bool SendsNoRecords(int32_t productId)
{
    // Checked against the final product id, which may be the device's own answer rather than that
    // of its interface class.
    return productId == 3 || productId == 4 || productId == 5;
}

// Builds the record a device has before it is asked anything. Each field keeps its value here when
// the matching request goes unanswered, and a device on a legacy driver keeps nearly the whole
// record.
CUSBDeviceInfo Defaults(const CInterfaceClass& row, uint8_t slotIndex)
{
    CUSBDeviceInfo info;
    info.kind = -1;
    info.interfaceNumber = kUnknown16;
    info.vendorValue0 = kUnknown16;
    info.vendorValue1 = kUnknown16;
    info.firmwareKind = kUnknown16;
    info.buildKind = kUnknown16;
    info.interfaceInfo = "(unknown)";
    info.vendorId = Platform::kMakerVendorId;
    info.productId = row.productId;
    info.osVersion = kUnknown16;
    info.osBuild = kUnknown16;
    info.maxMessageSize = 0;
    info.usesEvents = row.usesEvents;
    info.interfaceName = row.interfaceName;
    info.manufacturer = "Quarnel Audio";
    info.productName = row.productName;
    info.extraText = "(unknown)";
    info.slotIndex = slotIndex;
    return info;
}

// An empty answer leaves the field as it was, which is how the values from Defaults survive a
// failed request.
template <typename Value, typename Field>
void Keep(const std::optional<Value>& answer, Field& field)
{
    if (answer) {
        field = static_cast<Field>(*answer);
    }
}

// The requests stand alone: one that fails costs its own field and the rest are still asked.
void AskDevice(const CDeviceQuery& query, CUSBDeviceInfo& info)
{
    // The two ids come from one answer and are replaced together, never one without the other.
    if (const auto ids = query.VendorAndProduct()) {
        info.vendorId = ids->first;
        info.productId = ids->second;
    }
    Keep(query.String(Platform::kIoctlManufacturerIndex), info.manufacturer);
    Keep(query.String(Platform::kIoctlProductIndex), info.productName);
    Keep(query.String(Platform::kIoctlInterfaceIndex), info.interfaceName);
    // Both requests inside are addressed by interface number. Without it they are not sent, and
    // kind stays -1 and interfaceInfo "(unknown)".
    if (const auto number = query.InterfaceNumber()) {
        info.interfaceNumber = *number;
        Keep(query.InterfaceValue16(kRequestKind, *number), info.kind);
        Keep(query.InterfaceText(kRequestInterfaceInfo, *number), info.interfaceInfo);
    }
    Keep(query.DeviceValue32(kRequestMaxMessageSize), info.maxMessageSize);
    Keep(query.DeviceValue16(kRequestOsVersion), info.osVersion);
    Keep(query.DeviceValue16(kRequestOsBuild), info.osBuild);
    Keep(query.String(Platform::kIoctlExtraIndex), info.extraText);
    Keep(query.DeviceValue16(kRequestFirmwareKind), info.firmwareKind);
    Keep(query.DeviceValue16(kRequestBuildKind), info.buildKind);
    Keep(query.DeviceValue16(kRequestValue1), info.vendorValue1);
    Keep(query.DeviceValue16(kRequestValue0), info.vendorValue0);
}

} // namespace

void CUSBMan::BuildDeviceList(std::vector<CDeviceEntry>& entries)
{
    entries.clear();
    for (const CInterfaceClass& row : DiscoveryClasses()) {
        std::vector<Platform::CDeviceInterface> interfaces;
        // A class that cannot be listed is reported and passed over, so the remaining classes
        // still yield their devices.
        if (!Platform::ListDeviceInterfaces(*row.guid, interfaces)) {
            callback_->OnError(MakeResult(kUSBBuildDeviceListFailed, Platform::GetLastError()));
            continue;
        }
        for (const Platform::CDeviceInterface& found : interfaces) {
            entries.push_back({found.path, *row.guid, found.instance});
        }
    }
}

// A device unplugged and plugged in again under its path between two refreshes is another
// instance: the old one is gone, its connection with it, and the new one is added.
void CUSBMan::RefreshDevices()
{
    std::vector<CDeviceEntry> present;
    BuildDeviceList(present);
    CUSBDeviceDriverList presentList;
    std::vector<CDeviceEntry> added;
    for (const CDeviceEntry& entry : present) {
        presentList.Add(entry);
        if (!known_.Contains(entry)) {
            added.push_back(entry);
        }
    }
    // The paths are gathered before anything is removed, because removal takes entries out of
    // known_, which this loop walks by index.
    std::vector<std::string> gone;
    for (size_t i = 0; i < known_.GetDeviceCount(); ++i) {
        if (!presentList.Contains(known_.EntryAt(i))) {
            gone.push_back(known_.EntryAt(i).path);
        }
    }
    // Removal has to come first. It frees slots for the new devices, and it forgets by path: for a
    // device plugged in again under the same path, adding first would let the removal drop the new
    // entry.
    RemoveGoneDevices(gone);
    AddNewDevices(added);
}

void CUSBMan::RemoveGoneDevices(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths) {
        const uint8_t slot = FindPort(path);
        if (slot == kNoPort) {
            // A device that never had a slot goes unreported; forgetting it lets it have one
            // when it comes back.
            known_.Remove(path);
            continue;
        }
        CPortSlot& port = *slots_[slot];
        // The stream is told before the release, since ClosePort clears the slot's callback and
        // nothing would reach the stream afterwards.
        if (IsPortOpen(slot)) {
            port.Report([](IStreamCallback& stream) { stream.OnClose(); });
        }
        try {
            ReleasePort(slot);
        } catch (const XUSBException&) {
            // The slot is free whatever its close said; the removal is still reported.
        }
        callback_->OnDeviceRemoval(slot);
    }
}

void CUSBMan::AddNewDevices(const std::vector<CDeviceEntry>& entries)
{
    for (const CDeviceEntry& entry : entries) {
        // Entered even when no slot is free below, so that later refreshes pass over the device
        // instead of trying it each time.
        known_.Add(entry);

        // An empty path marks a free slot, and the lowest one is taken. With slots 0 and 2 in use,
        // the next device gets slot 1.
        const auto free = std::find_if(slots_.begin(), slots_.end(), [](const auto& slot) { return slot->path.empty(); });
        if (free == slots_.end()) {
            continue;
        }
        CPortSlot& port = **free;
        port.device = std::make_unique<CUSBDeviceInfo>();
        // Set before the query, which reports an open failure under this index and carries it over
        // into the finished record.
        port.device->slotIndex = static_cast<uint8_t>(port.index);
        port.path = entry.path;
        port.interfaceClass = FindInterfaceClass(entry.interfaceClass);

        // The slot stays taken whatever the outcome, as its path is already set. Only a described
        // device is announced as an arrival.
        switch (QueryDeviceCapabilities(entry.path, entry.interfaceClass, *port.device)) {
        case kQueryDescribed:
            port.described = true;
            port.usesEvents = port.device->usesEvents;
            callback_->OnDeviceArrival(port.index);
            break;
        case kQueryHeld:
            port.heldElsewhere = true;
            callback_->OnDeviceError(port.index, MakeResult(kUSBDeviceBusy, Platform::kErrorAccessDenied));
            break;
        // The device keeps its slot without an arrival; its removal is reported all the same when
        // it goes.
        case kQueryNotDescribed:
            break;
        }
    }
}

void CUSBMan::LookAgainAtHeld()
{
    for (const auto& slot : slots_) {
        // An open slot is left alone, because resetting it would drop a link in use.
        if (slot->heldElsewhere && !IsPortOpen(slot->index)) {
            // Forgetting the device makes the refresh below treat it as new. The path must be read
            // before Reset frees the slot.
            known_.Remove(slot->path);
            slot->Reset();
        }
    }
    RefreshDevices();
}

uint8_t CUSBMan::FindPort(const std::string& path) const
{
    for (const auto& slot : slots_) {
        if (!slot->path.empty() && slot->path == path) {
            // Indexes must stay below 255, since that value is kNoPort and would read as not
            // found.
            return static_cast<uint8_t>(slot->index);
        }
    }
    return kNoPort;
}

void CUSBMan::ReleasePort(int32_t slot)
{
    CPortSlot* port = SlotAt(slot);
    if (port == nullptr || port->path.empty()) {
        return;
    }
    known_.Remove(port->path);
    try {
        ClosePort(slot);
    } catch (const XUSBException&) {
        // The slot is freed before the exception goes on, so callers may swallow it and still
        // count on a free slot.
        port->Reset();
        throw;
    }
    port->Reset();
}

// Fills the record only when it returns kQueryDescribed; on the other outcomes the caller's record
// is left as it was.
EQueryOutcome CUSBMan::QueryDeviceCapabilities(const std::string& path, const Platform::CGuid& interfaceClass,
                                               CUSBDeviceInfo& record)
{
    const CInterfaceClass* row = FindInterfaceClass(interfaceClass);
    if (row == nullptr) {
        callback_->OnError(MakeResult(kUSBUndefinedProductType));
        return kQueryNotDescribed;
    }
    const Platform::Handle handle = Platform::OpenDevice(path, false);
    if (handle == Platform::kInvalidHandle) {
        const uint32_t error = Platform::GetLastError();
        // A USB device that this user may not open: the person is told how to let them.
        if (error == Platform::kErrorUsbNoPermission) {
            callback_->OnDeviceError(record.slotIndex, MakeResult(kUSBOpenFailed, error));
        }
        // Only a refused access counts as held, which lets LookAgainAtHeld try the device later.
        // Other failures leave it not described.
        return error == Platform::kErrorAccessDenied ? kQueryHeld : kQueryNotDescribed;
    }
    CUSBDeviceInfo info = Defaults(*row, record.slotIndex);
    const CDeviceQuery query(handle);
    const std::optional<std::string> driver = query.DriverName();
    // A driver that gives no name is treated as legacy too.
    info.legacyDriver = !driver || driver->starts_with(kLegacyDriverPrefix);
    if (!info.legacyDriver) {
        AskDevice(query, info);
    }
    // Must follow AskDevice, which may replace the product id: if the device answers 4, usesEvents
    // becomes false even where its class says true.
    if (SendsNoRecords(info.productId)) {
        info.usesEvents = false;
    }
    record = info;
    Platform::CloseHandle(handle);
    return kQueryDescribed;
}

} // namespace Brakk::USB
