// The disk-full test hook (chain/statedomaindb/disk_full_hook.hpp) driven from a test: while an object
// lives, the hook's variable names a file of its own, and Set/Clear say what the hook plays. Set it up
// before opening the stores it should reach (the key-value store picks its files when opened). Used on
// the test's own thread, before the threads that write.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "chain/statedomaindb/disk_full_hook.hpp"
#include "support/scratch_dir.hpp"

namespace tevrin::testing {

class DiskFull {
  public:
    DiskFull() { ::setenv(chain::statedomaindb::kDiskFullHookVariable, file_.c_str(), 1); }
    ~DiskFull() { ::unsetenv(chain::statedomaindb::kDiskFullHookVariable); }
    DiskFull(const DiskFull&) = delete;
    DiskFull& operator=(const DiskFull&) = delete;

    // "space" (no free space), "writes" (writes fail half done with ENOSPC), or both.
    void Set(const std::string& words) { std::ofstream(file_) << words << "\n"; }
    void Clear() { std::filesystem::remove(file_); }

  private:
    ScratchDir dir_;
    const std::string file_ = dir_ / "disk-full";
};

}  // namespace tevrin::testing
