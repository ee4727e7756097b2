// The lock on Windows: LockFileEx on a file in a folder of the user's alone, by the folder's owner
// and access list, as the Linux form has it by owner and mode. The system drops the lock with the
// file's last handle, which goes with the process however it ends.
#include "app/lock/UpdaterLock.h"

#include <windows.h>

#include <shlobj.h>

#include "platform/bus/windows/UserOnly.h"

namespace {

constexpr const char* kAlreadyRunning = "The Zenthe Arc 4 OS updater is already running.";

std::string CannotUse(const std::string& path, const std::string& why)
{
    return "The Zenthe Arc 4 OS updater cannot use its lock file " + path + ": " + why + ".";
}

// The system's own text for an error, without the full stop that CannotUse puts after it.
std::string SystemText(DWORD code)
{
    char* text = nullptr;
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string said = length > 0 && text ? std::string(text, length) : "error " + std::to_string(code);
    LocalFree(text);
    while (!said.empty() && (said.back() == '.' || said.back() == ' ' || said.back() == '\r' || said.back() == '\n')) {
        said.pop_back();
    }
    return said;
}

// The lock file's folder, open and kept from being renamed or removed while the lock file is made
// in it, made when missing; INVALID_HANDLE_VALUE with the reason in why when it is not this user's
// alone, since whoever else may enter it could make the lock file there first or take it away
// from under the lock.
HANDLE OpenOwnFolder(const std::string& folder, std::string& why)
{
    Platform::Bus::CUserOnlySecurity security(Platform::Bus::CUserOnlySecurity::EFor::Folder);
    if (!security.Usable()) {
        why = "the user's security cannot be made";
        return INVALID_HANDLE_VALUE;
    }
    // Made here, it admits this user alone, and what is made in it inherits that.
    if (!CreateDirectoryA(folder.c_str(), security.Attributes()) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
        why = SystemText(::GetLastError());
        return INVALID_HANDLE_VALUE;
    }
    // FILE_FLAG_OPEN_REPARSE_POINT: a link planted in place of the folder is opened itself, not
    // followed to wherever it points; no FILE_SHARE_DELETE: it stays where it is while open.
    const HANDLE handle = CreateFileA(folder.c_str(), FILE_READ_ATTRIBUTES | READ_CONTROL,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        why = SystemText(::GetLastError());
        return INVALID_HANDLE_VALUE;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(handle, &information)) {
        why = SystemText(::GetLastError());
    } else if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        why = "its folder is a symbolic link";
    } else if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        why = SystemText(ERROR_DIRECTORY);
    } else if (!Platform::Bus::OwnedByUser(handle)) {
        why = "its folder belongs to another user";
    } else if (!Platform::Bus::FolderOfUserAlone(folder, nullptr)) {
        why = "its folder is open to other users";
    } else {
        return handle;
    }
    CloseHandle(handle);
    return INVALID_HANDLE_VALUE;
}

} // namespace

CUpdaterLock::CUpdaterLock(const std::string& path)
{
    const size_t slash = path.find_last_of("\\/");
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    std::string why;
    const HANDLE folderHandle = OpenOwnFolder(folder, why);
    if (folderHandle == INVALID_HANDLE_VALUE) {
        refusal_ = CannotUse(path, why);
        return;
    }
    // FILE_FLAG_OPEN_REPARSE_POINT: a link planted at the path is opened itself and refused below,
    // never followed. The handle is not inherited: a program started from here must not hold the
    // lock after this process.
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    const DWORD openError = ::GetLastError();
    CloseHandle(folderHandle);
    if (file == INVALID_HANDLE_VALUE) {
        refusal_ = CannotUse(path, SystemText(openError));
        return;
    }
    // A file that another user made first could be locked by that user at will.
    BY_HANDLE_FILE_INFORMATION information{};
    OVERLAPPED start{};
    if (!GetFileInformationByHandle(file, &information)) {
        refusal_ = CannotUse(path, SystemText(::GetLastError()));
    } else if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        refusal_ = CannotUse(path, "it is a symbolic link");
    } else if (GetFileType(file) != FILE_TYPE_DISK || (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        refusal_ = CannotUse(path, "it is not a regular file");
    } else if (!Platform::Bus::OwnedByUser(file)) {
        refusal_ = CannotUse(path, "it belongs to another user");
    } else if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &start)) {
        file_ = reinterpret_cast<std::intptr_t>(file);
        state_ = EState::kHeld;
        return;
    } else if (::GetLastError() == ERROR_LOCK_VIOLATION) {
        state_ = EState::kHeldElsewhere;
        refusal_ = kAlreadyRunning;
    } else {
        refusal_ = CannotUse(path, SystemText(::GetLastError()));
    }
    CloseHandle(file);
}

CUpdaterLock::~CUpdaterLock()
{
    // Closing the only handle of the file drops the lock. The file stays: removing it while a
    // starting updater has it open would let two hold locks on two different files.
    if (file_ != -1) {
        CloseHandle(reinterpret_cast<HANDLE>(file_));
    }
}

std::vector<std::string> UpdaterLockPaths()
{
    // Not %LOCALAPPDATA%, which every process may be handed anew: the folder as the user's
    // profile names it. Without one, the temporary folder, in a folder named by the user's SID.
    wchar_t* local = nullptr;
    std::string folder;
    if (SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DONT_VERIFY, nullptr, &local) == S_OK) {
        const int size = WideCharToMultiByte(CP_ACP, 0, local, -1, nullptr, 0, nullptr, nullptr);
        std::string narrow(size > 0 ? static_cast<size_t>(size) : 0, '\0');
        if (size > 1 && WideCharToMultiByte(CP_ACP, 0, local, -1, narrow.data(), size, nullptr, nullptr) == size) {
            narrow.pop_back();
            folder = narrow + "\\arc4-update";
        }
    }
    CoTaskMemFree(local);
    if (folder.empty()) {
        char temporary[MAX_PATH + 1] = {};
        const DWORD length = GetTempPathA(sizeof temporary, temporary);
        folder = std::string(temporary, length > MAX_PATH ? 0 : length) + "arc4-update-" + Platform::Bus::UserSid();
    }
    return {folder + "\\arc4-update.lock"};
}
