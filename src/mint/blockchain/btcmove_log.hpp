// The bitcoin-move log: the entry of a transfer number for the chain state's check (the local pages
// through a one-page cache, else the log server), and the download of the log, page by page, into the
// block store. Built once by the block chain engine. Lookup runs on any thread that applies a
// transaction (the cache has its own mutex); the download runs on the engine's one download task.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "chain/blockstorev2/block_store.hpp"
#include "core/interfaces/block_store.hpp"
#include "core/stores/satoshi_genesis.hpp"
#include "core/sys/config.hpp"
#include "core/sys/error.hpp"

namespace tevrin::mint::blockchain {

inline constexpr int64_t kBTCMoveLogPageSize = chain::blockstorev2::kSatoshiGenesisPerPage;  // entries
inline constexpr size_t kBTCMoveLogMinReply = 32;       // bytes; a shorter download reply holds no items
inline constexpr size_t kBTCMoveLogMaxReply = 1 << 20;  // bytes (1 MiB) of one reply
inline constexpr size_t kBTCMoveLogShownReply = 256;    // bytes of a lookup's reply that are printed
inline constexpr std::chrono::milliseconds kBTCMoveLogRequestTimeout{10'000};   // one request
inline constexpr std::chrono::milliseconds kBTCMoveLogRetryPeriod{28'800'000};  // 8 hours

struct BtcMoveLogConfig {
    std::string LookupURL;    // [btcmovecheck] logs_url: single-entry lookups
    std::string DownloadURL;  // [btcmovecheck] logs_url when "enable" is true, else empty
    std::chrono::milliseconds RetryPeriod = kBTCMoveLogRetryPeriod;  // wait after a fruitless attempt
    std::chrono::milliseconds RequestTimeout = kBTCMoveLogRequestTimeout;
    size_t MaxReply = kBTCMoveLogMaxReply;  // bytes
};

// Both addresses from section "btcmovecheck"; the periods keep their defaults.
BtcMoveLogConfig NewBtcMoveLogConfig(core::sys::Inicnf& cnf);

// Where a download stands: the page being filled and the display lines it holds so far.
struct BtcMoveDownloadCursor {
    int64_t page = 1;
    std::vector<std::string> lines;

    // The first transfer number and the most items the next query asks for.
    int64_t NextTransferNo() const { return kBTCMoveLogPageSize * (page - 1) + Held() + 1; }
    int64_t Wanted() const { return kBTCMoveLogPageSize - Held(); }

  private:
    int64_t Held() const { return static_cast<int64_t>(lines.size()); }
};

// What the download does after one attempt.
enum class BtcMoveDownloadStep {
    kNextPage,  // a page was completed: ask for the next one at once
    kWait,      // nothing new, or a page not yet full: wait the retry period
    kEnd,       // the block store failed: the task ends
};

class BtcMoveLog {
  public:
    // Gives the block store that lookups read (the engine's current one); null when there is none. It
    // must not take a lock that a caller of Lookup may hold.
    using StoreReader = std::function<core::interfaces::BlockStore*()>;

    BtcMoveLog(BtcMoveLogConfig config, StoreReader store);

    // The log entry of transfer number `number`: from the local pages, else (with a lookup address) from
    // the log server; nothing when neither has a readable one.
    std::optional<core::stores::SatoshiGenesis> Lookup(int64_t number);

    // Where a download into `store` resumes: the last stored page and its lines, or the next page when
    // that one is full. Fails with the store's error.
    [[nodiscard]] core::sys::Result<BtcMoveDownloadCursor> LoadDownloadCursor(
        core::interfaces::BlockStore& store);
    // One attempt: asks for the rest of the cursor's page and stores the page when the reply is sound.
    // A reply is kept only as far as it was asked for, and only when every entry carries its slot's
    // transfer number; a bad or failed reply changes neither the store nor the cursor.
    BtcMoveDownloadStep DownloadPage(core::interfaces::BlockStore& store, BtcMoveDownloadCursor& cursor,
                                     std::stop_token stop = {});
    // The download task: resumes from the store and repeats attempts, waiting the retry period after a
    // fruitless one, until `stop` is requested or the store fails. Keeps `store` for its whole run.
    void RunDownload(std::shared_ptr<core::interfaces::BlockStore> store, std::stop_token stop);

  private:
    std::optional<core::stores::SatoshiGenesis> LocalEntry(int64_t number);
    std::optional<core::stores::SatoshiGenesis> RemoteEntry(int64_t number);

    const BtcMoveLogConfig config_;
    const StoreReader store_;

    std::mutex cache_mutex_;   // guards cache_page_ and cache_entries_
    int64_t cache_page_ = -1;  // the cached full page; -1: none
    std::vector<core::stores::SatoshiGenesis> cache_entries_;
};

}  // namespace tevrin::mint::blockchain
