// Making the stores' files durable: the count of synced writes, the sync of a folder (so that a file
// created or renamed in it survives a power loss), and folder creation that syncs each new folder's
// entry in its parent. Used by the key-value store handle, the block files and the rollback's folder
// moves, from any thread; the count is read by tests and the benchmarks to see what a commit costs.
#pragma once

#include <cstdint>
#include <string>

#include "core/sys/error.hpp"

namespace tevrin::chain::statedomaindb {

// Synced writes made by this process so far: every fdatasync or fsync of a data file or folder and
// every write of the key-value store made with its sync option.
uint64_t SyncedWrites();
// Counts one more synced write; called by whoever makes one.
void CountSyncedWrite();

// The folder holding `path`'s last entry ("/" for a top-level one, "." for a relative name).
std::string FolderOf(const std::string& path);

// Syncs the folder itself, so that the entries created, renamed or removed in it are on disk. Fails
// with the system's error naming the folder.
[[nodiscard]] core::sys::Error SyncFolder(const std::string& path);

// Creates the folder and its missing parents (core::sys::MakeFolders's rules) and syncs the parent of
// every folder it created, so that none of them can vanish once a file in it is relied on.
[[nodiscard]] core::sys::Error MakeFoldersSynced(const std::string& path);

}  // namespace tevrin::chain::statedomaindb
