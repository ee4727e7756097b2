// The Linux lock places of any user under any root: what UpdaterLockPaths() gives for the real
// user id under /, open to the tests with a folder of their own standing for /.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

std::vector<std::string> UpdaterLockPaths(const std::string& root, uid_t uid);
