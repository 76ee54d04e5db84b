/*
 * Keeps one whole copy of the chain data on disk while a rollback replaces the data folder.
 * SetAsideFoldersOf derives the three paths that the marker, restore and carry-over steps work on.
 * The marker's presence is the state that outlives a stop of the process: RestoreSetAside tests it
 * first and removes it last. Renames and marker changes sync their folder before returning, so
 * they reach the disk in the order of the calls.
 */
#include "mint/blockchain/set_aside.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "chain/statedomaindb/disk_sync.hpp"
#include "core/sys/folders.hpp"

namespace tevrin::mint::blockchain {

using chain::statedomaindb::FolderOf;
using chain::statedomaindb::SyncFolder;  // makes a rename or removal inside the folder durable
using core::sys::Error;
using core::sys::Result;
namespace fs = std::filesystem;

namespace {

// Both names lie in the data folder's parent, so moving the data is a rename within one folder and
// a single folder sync covers the old and the new name.
constexpr std::string_view kAsideFolder = "rbnk";
constexpr std::string_view kMarkerFile = "rbnk.pending";
// What the replay builds afresh; everything else in the data folder is carried over.
constexpr std::string_view kRebuiltEntries[] = {"chainstate", "blockstore"};

Error FsError(std::string_view what, const std::string& path, const std::error_code& ec) {
    return Error::Format("%s %s: %s", std::string(what), path, ec.message());
}

}  // namespace

SetAsideFolders SetAsideFoldersOf(const std::string& datadir) {
    fs::path data = fs::path(datadir).lexically_normal();
    // A trailing slash leaves an empty file name. "/x/data/" must become "/x/data" first: its
    // parent would otherwise be "/x/data" itself, and the set-aside folder would land inside the
    // folder it is meant to replace.
    if (!data.has_filename()) data = data.parent_path();
    SetAsideFolders folders;
    folders.data = data.string();
    folders.aside = (data.parent_path() / kAsideFolder).string();
    folders.marker = (data.parent_path() / kMarkerFile).string();
    return folders;
}

bool PathExists(const std::string& path) {
    std::error_code ec;
    // The status of the link itself is read, so a symbolic link whose target is gone still counts
    // as present.
    return fs::exists(fs::symlink_status(path, ec));
}

Error RemoveFolder(const std::string& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
    if (ec) return FsError("remove", path, ec);
    return Error();
}

// A rename does not replace a folder that has entries, so RestoreSetAside removes the data folder
// before it calls this.
Error RenameFolder(const std::string& from, const std::string& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    if (ec) return FsError("rename " + from + " to", to, ec);
    return SyncFolder(FolderOf(to));
}

Error WriteRollbackMarker(const SetAsideFolders& folders, uint64_t height) {
    TEVRIN_TRY(core::sys::MakeFolders(FolderOf(folders.marker)));
    const int fd = ::open(folders.marker.c_str(), O_WRONLY | O_CREAT | O_TRUNC, core::sys::kFileMode);
    if (fd < 0) return FsError("create", folders.marker, std::error_code(errno, std::generic_category()));
    const std::string text = "rollback to height " + std::to_string(height) + "\n";
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    const bool synced = written && ::fsync(fd) == 0;
    // Saved at once, because the calls that follow, close among them, may change errno before the
    // message is built.
    const int err = errno;
    chain::statedomaindb::CountSyncedWrite();
    ::close(fd);
    if (!synced) return FsError("write", folders.marker, std::error_code(err, std::generic_category()));
    // The fsync above covers the file's contents; its name in the parent folder needs this sync of
    // its own.
    return SyncFolder(FolderOf(folders.marker));
}

Error RemoveRollbackMarker(const SetAsideFolders& folders) {
    std::error_code ec;
    fs::remove(folders.marker, ec);
    if (ec) return FsError("remove", folders.marker, ec);
    return SyncFolder(FolderOf(folders.marker));
}

Result<bool> RestoreSetAside(const SetAsideFolders& folders) {
    if (!PathExists(folders.marker)) return false;
    const bool restore = PathExists(folders.aside);
    if (restore) {
        // The data folder holds a partial replay, or nothing: the set-aside data replaces it. Stopped
        // half-way, this is simply done again at the next start, since the marker stays until the end.
        TEVRIN_TRY(RemoveFolder(folders.data));
        TEVRIN_TRY(RenameFolder(folders.aside, folders.data));
    }
    // Stopped between the rename and this line, the next start finds a marker but no set-aside
    // folder, so it leaves the restored data alone and only removes the marker.
    TEVRIN_TRY(RemoveRollbackMarker(folders));
    return restore;
}

Error CarryOverOtherEntries(const SetAsideFolders& folders) {
    std::vector<fs::path> entries;
    std::error_code ec;
    for (fs::directory_iterator it(folders.aside, ec), end; !ec && it != end; it.increment(ec)) {
        entries.push_back(it->path());
    }
    // A failed open or step also ends the loop, so the error is tested here, before a partial list
    // is copied.
    if (ec) return FsError("list", folders.aside, ec);
    for (const fs::path& entry : entries) {
        const std::string name = entry.filename().string();
        bool rebuilt = false;
        for (std::string_view store : kRebuiltEntries) rebuilt = rebuilt || name == store;
        const fs::path target = fs::path(folders.data) / name;
        // An entry already in the data folder wins over the old one.
        if (rebuilt || PathExists(target.string())) continue;
        // Copied, not moved: until the rollback is decided the set-aside folder stays whole.
        fs::copy(entry, target, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
        if (ec) return FsError("copy " + entry.string() + " to", target.string(), ec);
    }
    return SyncFolder(folders.data);
}

}  // namespace tevrin::mint::blockchain
