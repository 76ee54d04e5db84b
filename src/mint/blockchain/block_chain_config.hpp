// The configuration of the block chain engine: the data folder, the start-up rollback height, the
// bitcoin-move log download settings and the rebuild mark of a replay chain, read from the loaded INI
// file; plus the clock and the replay observer, which tests replace. Built once by start-up (or by the
// engine itself for a replay chain) on one thread, then only read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "core/sys/config.hpp"

namespace tevrin::mint::blockchain {

// Threads that check a block's signatures: every hardware thread, at most kMaxSignatureCheckThreads.
inline constexpr size_t kMaxSignatureCheckThreads = 16;
size_t DefaultSignatureCheckThreads();

struct BlockChainConfig {
    core::sys::Inicnf cnffile;                // the loaded INI file, kept for building a replay chain
    std::string Datadir;                      // the versioned data folder (v7)
    uint64_t RollbackToHeight = 0;            // root "RollbackToHeight"; Start rolls back and ends when set
    std::string DownloadBTCMoveLogUrl;        // [btcmovecheck] logs_url, only when enable is true
    bool DisableDownloadBTCMoveLog = false;   // [btcmovecheck] disable_download
    bool DatabaseVersionRebuildMode = false;  // set for a replay chain; passed to the chain state

    // Not from the INI file.
    std::function<uint64_t()> Now;  // Unix seconds; SystemNow unless a test sets its own
    // Told the number of blocks committed after each block a replay commits (tests stop the process there).
    std::function<void(uint64_t committed)> OnReplayedBlock;
    // Threads (the inserting one included) that check a block's signatures before it is applied.
    size_t SignatureCheckThreads = DefaultSignatureCheckThreads();
};

// Reads the keys above; Now is the system clock.
BlockChainConfig NewBlockChainConfig(core::sys::Inicnf& cnf);

// The node's wall clock (core::sys::UnixNow) in Unix seconds.
uint64_t SystemNow();

}  // namespace tevrin::mint::blockchain
