// What keeps the Windows form of the bus the user's alone: the user's SID, security that admits
// the user alone for a pipe or a folder, and the checks that a pipe or a folder is the user's.
#pragma once

#include <string>

#include <windows.h>

namespace Platform::Bus {

// The user's SID as text ("S-1-5-21-..."); empty when the process's token cannot be read.
std::string UserSid();

// Security attributes that admit the user alone: for a pipe's instances, or for a folder and
// what is made inside it. Usable() is false when the system would not make them.
class CUserOnlySecurity {
public:
    enum class EFor { Pipe, Folder };
    explicit CUserOnlySecurity(EFor what);
    ~CUserOnlySecurity();
    CUserOnlySecurity(const CUserOnlySecurity&) = delete;
    CUserOnlySecurity& operator=(const CUserOnlySecurity&) = delete;

    bool Usable() const { return descriptor_ != nullptr; }
    SECURITY_ATTRIBUTES* Attributes() { return &attributes_; }

private:
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
    SECURITY_ATTRIBUTES attributes_{};
};

// True when the object behind the handle, a pipe the host has opened, is owned by the user.
bool OwnedByUser(HANDLE object);

// True when the folder is owned by the user and its access list lets nobody in but the user and
// the system itself; otherwise false, with the reason in why when given.
bool FolderOfUserAlone(const std::string& folder, std::string* why);

} // namespace Platform::Bus
