// CKeptLastError: keeps the thread's last error across what a destructor does. A call that fails
// sets the last error and returns, and only then lets go of the object it used; when that was the
// object's last holder, the system calls of its going would overwrite the caller's error.
#pragma once

#include "platform/windows/SystemHeaders.h"

namespace Platform {

class CKeptLastError {
public:
    CKeptLastError() : error_(::GetLastError()) {}
    ~CKeptLastError() { ::SetLastError(error_); }
    CKeptLastError(const CKeptLastError&) = delete;
    CKeptLastError& operator=(const CKeptLastError&) = delete;

private:
    const DWORD error_;
};

} // namespace Platform
