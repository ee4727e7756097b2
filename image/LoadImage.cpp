#include "LoadImage.h"

#include <string>

#include "BinFile.h"
#include "CabFile.h"
#include "FormatVersion.h"

namespace {

// The CAB failure has always shown two slightly different texts, the second one staying visible;
// both are kept as they are.
constexpr const char* kCabStatus = "ERROR: Resource CAB-file does not validate.";
constexpr const char* kCabMessage = "ERROR: Resource CAB-file does note validate.";
constexpr const char* kCabParseError = "ERROR: Resource CAB-file parse error.";
constexpr const char* kBinBroken = "ERROR: OS BinFile seems broken. Checksum does not match.";

bool Fail(IProgress& progress, const std::string& status, const std::string& message)
{
    progress.SetStatus(status);
    progress.ShowMessage(message);
    return false;
}

} // namespace

bool LoadImage(const uint8_t* data, size_t size, IProgress& progress, CImageVersion& image)
{
    CCabFile cab;
    cab.Parse(data, size);
    if (!cab.IsValid()) {
        return Fail(progress, kCabStatus, kCabMessage);
    }
    if (cab.GetItemOffset(0) == 0) {
        return Fail(progress, kCabParseError, kCabParseError);
    }
    // An item 0 that is not in use gives no bytes, and an empty BIN file does not validate.
    const auto item = cab.GetItem(0);
    CBinFile bin;
    bin.Parse(item.data(), item.size());
    if (!bin.IsValid()) {
        return Fail(progress, kBinBroken, kBinBroken);
    }
    progress.SetVersionText(FormatVersion(bin.GetVersion(), bin.GetBuild()));
    image.version = bin.GetVersion();
    image.build = bin.GetBuild();
    return true;
}
