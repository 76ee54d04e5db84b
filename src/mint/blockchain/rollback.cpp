// RollbackToBlockHeight: the data folder is set aside, the stored blocks up to the height are replayed
// into fresh stores, and the engine takes the replayed chain over. The set-aside data is the only good
// copy until the replay is complete: a marker file says so, every failure puts it back, and a start
// after a stop half-way puts it back too (NewBlockChain).
#include <string>

#include "core/sys/output.hpp"
#include "mint/blockchain/block_chain.hpp"
#include "mint/blockchain/block_replay.hpp"
#include "mint/blockchain/set_aside.hpp"

namespace tevrin::mint::blockchain {

using core::sys::Error;
using core::sys::Result;

Result<uint64_t> BlockChain::RollbackToBlockHeight(uint64_t height) {
    core::sys::Print("[BlockChain] Rollback to block height: " + std::to_string(height) + "... \n");
    core::sys::Print(
        "[Database] Replay the block (NOT resynchronized), closing halfway will result in data corruption, "
        "Please "
        "wait and do not close the program...\n[Database] Checking block height:          0");
    std::lock_guard insert(insert_mutex_);
    Result<uint64_t> done = RollbackLocked(height);
    // The period starts above the height belong to blocks that are gone; taken after the root lock is
    // released, since block creation takes the cache's lock before the root lock.
    if (done.ok()) prev288BlockTimestamp_.DropAbove(height == 0 ? UINT64_MAX : height);
    return done;
}

Result<uint64_t> BlockChain::RollbackLocked(uint64_t height) {
    TEVRIN_TRY(RefusalAfterWriteFailure());
    std::unique_lock root_lock(root_mutex_);
    if (closed_) return Error("block chain is closed.");
    const SetAsideFolders folders = SetAsideFoldersOf(config_.Datadir);
    if (PathExists(folders.marker)) {
        return Error::Format(
            "an unfinished rollback left \"%s\" as the only good copy; restart the node to put it back",
            folders.aside);
    }
    root_->Close();

    // Until the data folder has moved, the old chain can simply be opened again.
    auto reopen_old = [&](Error err) -> Error {
        auto old = OpenStorage(config_);
        if (old.ok()) TakeOver(std::move(*old));
        return err;
    };
    if (Error err = RemoveFolder(folders.aside)) return reopen_old(err);
    if (Error err = WriteRollbackMarker(folders, height)) return reopen_old(err);
    if (Error err = RenameFolder(folders.data, folders.aside)) {
        (void)RemoveRollbackMarker(folders);
        return reopen_old(err);
    }

    // From here the set-aside folder is the good copy: any failure puts it back before returning.
    auto restore = [&](Error err) -> Error {
        auto restored = RestoreSetAside(folders);
        if (!restored.ok()) {
            return Error::Format(
                "%s; the old data could not be put back (%s) and stays in \"%s\" for the next start",
                err.text(), restored.error().text(), folders.aside);
        }
        return reopen_old(err);
    };
    auto replayed = UpdateDatabaseReturnBlockChain(config_, folders.aside, height);
    if (!replayed.ok()) return restore(replayed.error());
    (*replayed)->Close();
    replayed->reset();
    if (Error err = CarryOverOtherEntries(folders)) return restore(err);
    auto opened = OpenStorage(config_);  // the replayed stores, now out of rebuild mode
    if (!opened.ok()) return restore(opened.error());

    // Decided: the replayed chain is the good copy from now on.
    if (Error err = RemoveRollbackMarker(folders)) {
        opened->root->Close();
        return restore(err);
    }
    if (Error err = RemoveFolder(folders.aside)) {
        opened->root->Close();
        return err;
    }
    TakeOver(std::move(*opened));
    return height;
}

}  // namespace tevrin::mint::blockchain
