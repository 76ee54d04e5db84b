#include "chain/statedomaindb/disk_full_hook.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace tevrin::chain::statedomaindb {

namespace {

// The words of the hook's file now; empty when the variable is unset or the file is missing.
std::string HookWords() {
    // Test-only: read on every question so that a test can change the answers while the node runs.
    const char* path = std::getenv(kDiskFullHookVariable);
    if (path == nullptr || *path == '\0') return {};
    std::ifstream in(path);
    if (!in) return {};
    std::ostringstream words;
    words << in.rdbuf();
    return words.str();
}

}  // namespace

bool DiskFullHookSet() {
    const char* path = std::getenv(kDiskFullHookVariable);
    return path != nullptr && *path != '\0';
}

bool DiskFullHookSpaceShort() { return HookWords().find("space") != std::string::npos; }

bool DiskFullHookWritesFail() { return HookWords().find("writes") != std::string::npos; }

}  // namespace tevrin::chain::statedomaindb
