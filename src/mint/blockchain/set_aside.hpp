// The folders of a rollback: the data folder, the set-aside folder "rbnk" beside it that holds the old
// data while the blocks are replayed, and the marker file that says the set-aside folder is the only
// good copy. Used by the engine's rollback and, at open, to put back the data of a rollback that was
// interrupted (the process stopped half-way). Called under the engine's insert lock or before the
// engine exists; one thread at a time.
#pragma once

#include <cstdint>
#include <string>

#include "core/sys/error.hpp"

namespace tevrin::mint::blockchain {

struct SetAsideFolders {
    std::string data;   // the versioned data folder
    std::string aside;  // "rbnk" beside it
    std::string
        marker;  // beside it; present from before the data folder is moved until the rollback is decided
};

// The folders of the data folder `datadir`.
SetAsideFolders SetAsideFoldersOf(const std::string& datadir);

bool PathExists(const std::string& path);

// Removes the folder with everything in it; a missing folder is no failure.
[[nodiscard]] core::sys::Error RemoveFolder(const std::string& path);
[[nodiscard]] core::sys::Error RenameFolder(const std::string& from, const std::string& to);

// Writes the marker (naming the target height) and syncs it and its folder to disk.
[[nodiscard]] core::sys::Error WriteRollbackMarker(const SetAsideFolders& folders, uint64_t height);
// Removes the marker and syncs its folder.
[[nodiscard]] core::sys::Error RemoveRollbackMarker(const SetAsideFolders& folders);

// Puts the set-aside data back in place of the data folder when the marker says it is the good copy,
// then removes the marker. Gives true when data was put back. A marker without the set-aside folder
// means the data folder was never moved: only the marker goes.
[[nodiscard]] core::sys::Result<bool> RestoreSetAside(const SetAsideFolders& folders);

// Copies every entry of the set-aside folder other than the two stores into the data folder, so that
// what the replay does not rebuild (the node's own files) survives the rollback.
[[nodiscard]] core::sys::Error CarryOverOtherEntries(const SetAsideFolders& folders);

}  // namespace tevrin::mint::blockchain
