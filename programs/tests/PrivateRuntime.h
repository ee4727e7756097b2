// A runtime directory of this user alone for one test, named by XDG_RUNTIME_DIR while it lives, so
// that the updaters that the test starts take a lock of their own and meet no other test's.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace Arc4Testing {

class CPrivateRuntime {
public:
    CPrivateRuntime()
    {
        if (const char* was = std::getenv("XDG_RUNTIME_DIR")) {
            was_ = was;
        }
        char pattern[] = "/tmp/arc4-runtime-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            throw std::runtime_error("no private runtime directory");
        }
        directory_ = pattern;
        setenv("XDG_RUNTIME_DIR", directory_.c_str(), 1);
    }
    ~CPrivateRuntime()
    {
        if (was_) {
            setenv("XDG_RUNTIME_DIR", was_->c_str(), 1);
        } else {
            unsetenv("XDG_RUNTIME_DIR");
        }
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }
    CPrivateRuntime(const CPrivateRuntime&) = delete;
    CPrivateRuntime& operator=(const CPrivateRuntime&) = delete;

    const std::string& Directory() const { return directory_; }

private:
    std::string directory_;
    std::optional<std::string> was_;
};

} // namespace Arc4Testing
