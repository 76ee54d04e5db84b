// The free space a commit needs: the engine refuses to write blocks when the filesystem of its data
// folder is short of them plus a margin, instead of tearing a write on a full disk. Called by the
// engine before each commit and by whoever asks whether blocks can be inserted now (the miner), from
// any thread.
#pragma once

#include <cstdint>
#include <string>

#include "core/sys/error.hpp"

namespace tevrin::mint::blockchain {

// Bytes kept free beyond the blocks being written: room for the key-value stores' logs and compactions.
inline constexpr uint64_t kDiskSpaceMarginMiB = 64;                      // MiB
inline constexpr uint64_t kDiskSpaceMargin = kDiskSpaceMarginMiB << 20;  // bytes

// Bytes the filesystem of `folder` has free for the node (the disk-full test hook can make it none).
[[nodiscard]] core::sys::Result<uint64_t> FreeDiskSpace(const std::string& folder);

// Fails with "disk space of <folder> is below ..." when fewer than kDiskSpaceMargin + `bytes` bytes are
// free there, or with the system's error when the free space cannot be read.
[[nodiscard]] core::sys::Error CheckDiskSpace(const std::string& folder, uint64_t bytes);

}  // namespace tevrin::mint::blockchain
