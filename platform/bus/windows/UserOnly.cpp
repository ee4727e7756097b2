/*
 * Reads the SID of the process's user from its token, builds from it the security for new pipes
 * and folders, and compares it with the owner and access entries of existing ones. The token is
 * read afresh on each call, so the calls share no state. When it cannot be read, UserSid is empty,
 * CUserOnlySecurity is not usable and both checks answer false.
 */
#include "platform/bus/windows/UserOnly.h"

#include <memory>
#include <vector>

#include <aclapi.h>
#include <sddl.h>

namespace Platform::Bus {

namespace {

// The process's token user: its SID lives in the buffer.
struct CTokenUser {
    // The SID pointer in TOKEN_USER points further into this same buffer, so a copy of the bytes
    // would still refer to the first buffer; moving the vector keeps it valid.
    std::vector<unsigned char> buffer;
    PSID Sid() const { return buffer.empty() ? nullptr : reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid; }
};

CTokenUser TokenUser()
{
    CTokenUser user;
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return user;
    }
    DWORD size = 0;
    // Called with no room only to learn the size, so its failure is expected; size stays 0 when
    // even that cannot be told.
    GetTokenInformation(token, ::TokenUser, nullptr, 0, &size);
    user.buffer.resize(size);
    if (size == 0 || !GetTokenInformation(token, ::TokenUser, user.buffer.data(), size, &size)) {
        user.buffer.clear();
    }
    CloseHandle(token);
    return user;
}

void Tell(std::string* why, const std::string& text)
{
    if (why) {
        *why = text;
    }
}

// Frees what GetSecurityInfo and GetNamedSecurityInfo return.
struct CLocalFree {
    void operator()(void* memory) const { LocalFree(memory); }
};
using CSecurityDescriptor = std::unique_ptr<void, CLocalFree>;

} // namespace

std::string UserSid()
{
    const CTokenUser user = TokenUser();
    char* text = nullptr;
    if (user.Sid() == nullptr || !ConvertSidToStringSidA(user.Sid(), &text)) {
        return {};
    }
    std::string sid = text;
    LocalFree(text);
    return sid;
}

CUserOnlySecurity::CUserOnlySecurity(EFor what)
{
    const std::string user = UserSid();
    if (user.empty()) {
        return;
    }
    // Owner the user; a protected access list (nothing inherited from the parent) with one entry
    // that gives the user everything, and for a folder passes on to what is made inside it.
    const std::string inherit = what == EFor::Folder ? "OICI" : "";
    // For a user S-1-5-21-7 a folder gets O:S-1-5-21-7D:P(A;OICI;GA;;;S-1-5-21-7); a pipe gets the
    // same with the inherit field empty.
    const std::string text = "O:" + user + "D:P(A;" + inherit + ";GA;;;" + user + ")";
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(text.c_str(), SDDL_REVISION_1, &descriptor_, nullptr)) {
        descriptor_ = nullptr;
        return;
    }
    attributes_.nLength = sizeof attributes_;
    attributes_.lpSecurityDescriptor = descriptor_;
    attributes_.bInheritHandle = FALSE;
}

// attributes_ points at this memory, so the object must outlive the call that makes the pipe or
// folder. Freeing null does nothing.
CUserOnlySecurity::~CUserOnlySecurity()
{
    LocalFree(descriptor_);
}

// The handle needs the right to read the object's security, which GENERIC_READ brings for a pipe;
// without it the answer is false.
bool OwnedByUser(HANDLE object)
{
    const CTokenUser user = TokenUser();
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (user.Sid() == nullptr || GetSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                                                 nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
        return false;
    }
    // owner points into the descriptor, which must therefore stay alive until the comparison is
    // done.
    const CSecurityDescriptor kept(descriptor);
    return owner != nullptr && EqualSid(owner, user.Sid());
}

bool FolderOfUserAlone(const std::string& folder, std::string* why)
{
    const CTokenUser user = TokenUser();
    PSID owner = nullptr;
    PACL entries = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (user.Sid() == nullptr ||
        GetNamedSecurityInfoA(folder.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                              &owner, nullptr, &entries, nullptr, &descriptor) != ERROR_SUCCESS) {
        Tell(why, folder + ": its owner and access list cannot be read");
        return false;
    }
    const CSecurityDescriptor kept(descriptor);
    if (owner == nullptr || !EqualSid(owner, user.Sid())) {
        Tell(why, folder + ": not a folder of this user");
        return false;
    }
    // No access list at all lets everyone in.
    bool alone = entries != nullptr;
    // Stops at the first entry that lets in someone else; a list with no entries lets nobody in
    // and passes.
    for (DWORD i = 0; alone && i < entries->AceCount; ++i) {
        void* entry = nullptr;
        if (!GetAce(entries, i, &entry)) {
            alone = false;
            break;
        }
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        if (header->AceType == ACCESS_DENIED_ACE_TYPE) {
            continue;
        }
        // Any other kind of entry that lets someone in is taken as letting others in.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) {
            alone = false;
            break;
        }
        PSID sid = &static_cast<ACCESS_ALLOWED_ACE*>(entry)->SidStart;
        // An entry for a group fails too, even for Administrators or a group that the user belongs
        // to.
        alone = EqualSid(sid, user.Sid()) || IsWellKnownSid(sid, WinLocalSystemSid);
    }
    if (!alone) {
        Tell(why, folder + ": not a folder of this user alone");
    }
    return alone;
}

} // namespace Platform::Bus
