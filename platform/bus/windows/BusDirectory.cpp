// The bus directory on Windows: in the user's local application data, made and checked to be the
// user's alone by its owner and access list, as the Linux form does by its owner and mode.
#include "platform/bus/BusDirectory.h"

#include <cstdlib>

#include <windows.h>

#include "platform/bus/BusDirectoryParts.h"
#include "platform/bus/windows/UserOnly.h"

namespace Platform::Bus {

std::string DefaultBusDirectory()
{
    if (const char* local = std::getenv("LOCALAPPDATA"); local && *local) {
        return std::string(local) + "\\quarnel-usb";
    }
    char temporary[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathA(sizeof temporary, temporary);
    return std::string(temporary, length > MAX_PATH ? 0 : length) + "quarnel-usb-" + UserSid();
}

bool PrepareBusDirectory(const std::string& directory, std::string* why)
{
    CUserOnlySecurity security(CUserOnlySecurity::EFor::Folder);
    if (!security.Usable()) {
        Tell(why, directory + ": the user's security cannot be made");
        return false;
    }
    if (!CreateDirectoryA(directory.c_str(), security.Attributes()) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
        Tell(why, directory + ": cannot be made (error " + std::to_string(::GetLastError()) + ")");
        return false;
    }
    // Whatever stood there before: a link, or a folder of another user or one that others may
    // enter, could hold devices planted by someone else.
    const DWORD attributes = GetFileAttributesA(directory.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        Tell(why, directory + ": not a folder of this user alone");
        return false;
    }
    return FolderOfUserAlone(directory, why);
}

} // namespace Platform::Bus
