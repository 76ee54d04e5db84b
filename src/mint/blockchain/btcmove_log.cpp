/*
 * Finds transfer records by number and keeps a local copy of the remote log, stored page by page.
 * A lookup tries the one cached page, then the block store, then the remote address. The download
 * runs beside it: it builds a cursor from the last stored page, then requests, checks and saves
 * items until it is stopped or a save fails. Both sides rely on position, as an entry's page and
 * slot follow from its transfer number. The cache is shared by lookups under its own mutex, and
 * the cursor belongs to the download alone.
 */
#include "mint/blockchain/btcmove_log.hpp"

#include <fmt/printf.h>

#include <condition_variable>
#include <mutex>
#include <string_view>
#include <utility>

#include "core/sys/http_client.hpp"
#include "core/sys/output.hpp"
#include "core/sys/printable.hpp"
#include "mint/coinbase/btc_move_item.hpp"

namespace tevrin::mint::blockchain {

namespace {

using core::interfaces::BlockStore;
using core::stores::SatoshiGenesis;
using core::sys::Error;
using core::sys::Result;

constexpr std::string_view kCheckSection = "btcmovecheck";
constexpr char kItemSeparator = '|';

// Keeps empty items: "a|b|" gives "a", "b" and "", and an empty body gives one empty item, so the
// result holds at least one.
std::vector<std::string> SplitItems(std::string_view body) {
    std::vector<std::string> items;
    while (true) {
        const size_t bar = body.find(kItemSeparator);
        items.emplace_back(body.substr(0, bar));
        if (bar == std::string_view::npos) return items;
        body.remove_prefix(bar + 1);
    }
}

// The first transfer number of `page`.
int64_t PageStart(int64_t page) { return kBTCMoveLogPageSize * (page - 1) + 1; }

}  // namespace

// The lookup address is set even when enable is off, so single lookups can still go out while the
// download has no address.
BtcMoveLogConfig NewBtcMoveLogConfig(core::sys::Inicnf& cnf) {
    const auto& section = cnf.Section(kCheckSection);
    BtcMoveLogConfig config;
    config.LookupURL = section.Key("logs_url").MustString("");
    if (section.Key("enable").MustBool(false)) config.DownloadURL = config.LookupURL;
    return config;
}

BtcMoveLog::BtcMoveLog(BtcMoveLogConfig config, StoreReader store)
    : config_(std::move(config)), store_(std::move(store)) {}

// An entry from the local pages ends the search without a request. The empty result stands for a
// record not found as well as for a failed read or request.
std::optional<SatoshiGenesis> BtcMoveLog::Lookup(int64_t number) {
    if (auto local = LocalEntry(number)) {
        core::sys::Printf("[Satoshi genesis] load from local database, Trsno: %d, BTC: %d, Address: %s.\n",
                          local->TransferNo.value, local->BitcoinQuantity.value,
                          local->OriginAddress.ToReadable());
        return local;
    }
    if (config_.LookupURL.empty()) return std::nullopt;
    return RemoteEntry(number);
}

std::optional<SatoshiGenesis> BtcMoveLog::LocalEntry(int64_t number) {
    // Numbers start at 1; a lower one would give a negative slot, which turns into a huge index
    // when cast.
    if (number < 1) return std::nullopt;
    // Subtracting one first keeps the last number of a page on that page. If pages held 100
    // entries, number 250 would be page 3, slot 49, and number 300 page 3, slot 99.
    const int64_t page = (number - 1) / kBTCMoveLogPageSize + 1;
    const auto slot = static_cast<size_t>((number - 1) % kBTCMoveLogPageSize);
    {
        std::lock_guard lock(cache_mutex_);
        // Only full pages are cached, so the slot lies within the entries and needs no size check.
        if (cache_page_ == page) return cache_entries_[slot];
    }
    // Asked for on each miss and not kept, because a rollback changes the store and Close takes it
    // away.
    BlockStore* store = store_ ? store_() : nullptr;
    if (store == nullptr) return std::nullopt;
    auto entries = store->GetBTCMoveLogPageData(page);
    if (!entries.ok() || entries->size() <= slot) return std::nullopt;
    // Copied out before the entries are moved into the cache below.
    const SatoshiGenesis entry = (*entries)[slot];
    // Only a full page never changes again.
    if (entries->size() == static_cast<size_t>(kBTCMoveLogPageSize)) {
        std::lock_guard lock(cache_mutex_);
        cache_page_ = page;
        cache_entries_ = std::move(*entries);
    }
    return entry;
}

std::optional<SatoshiGenesis> BtcMoveLog::RemoteEntry(int64_t number) {
    const std::string url = config_.LookupURL + fmt::sprintf("?trsno=%d", number);
    core::sys::PrintLine("[Satoshi genesis] load check url: " + url);
    core::sys::HttpGetOptions options;
    options.timeout = config_.RequestTimeout;
    options.max_reply = config_.MaxReply;
    auto reply = core::sys::HttpGet(url, options);
    if (!reply.ok()) return std::nullopt;
    // The reply comes from outside: shown escaped and cut, so it can neither forge lines nor flood.
    core::sys::PrintLine("[Satoshi genesis] got data by url: " +
                         core::sys::PrintableExcerpt(reply->body, kBTCMoveLogShownReply));
    return coinbase::ParseSatoshiGenesisByItemString(reply->body, static_cast<uint64_t>(number));
}

// Picks up where the stored pages end. With no page the default cursor is used. If pages held 100
// entries and page 7 were the last, 40 entries in it would resume page 7 with those 40 lines,
// while 100 entries would start page 8 with none.
Result<BtcMoveDownloadCursor> BtcMoveLog::LoadDownloadCursor(BlockStore& store) {
    TEVRIN_ASSIGN_OR_RETURN(const int64_t count, store.GetBTCMoveLogTotalPage());
    BtcMoveDownloadCursor cursor;
    if (count <= 0) return cursor;
    TEVRIN_ASSIGN_OR_RETURN(const std::vector<SatoshiGenesis> entries, store.GetBTCMoveLogPageData(count));
    if (entries.size() >= static_cast<size_t>(kBTCMoveLogPageSize)) {
        // A full last page asks for nothing more; the download goes on with the next one.
        cursor.page = count + 1;
        return cursor;
    }
    cursor.page = count;
    // Kept as text because DownloadPage appends the raw items to these lines and parses the whole
    // page again.
    cursor.lines = core::stores::SatoshiGenesisPageSerializeForShow(entries);
    return cursor;
}

// Does one request for the cursor's page. The cursor changes only after the page is saved, so
// after kWait the next call asks for the same items again.
BtcMoveDownloadStep BtcMoveLog::DownloadPage(BlockStore& store, BtcMoveDownloadCursor& cursor,
                                             std::stop_token stop) {
    const int64_t wanted = cursor.Wanted();
    const std::string url =
        config_.DownloadURL + fmt::sprintf("?trsno=%d&limit=%d", cursor.NextTransferNo(), wanted);
    core::sys::Printf("[Satoshi genesis] load check url: %s\n", url);
    // Starts as an error so that an empty address takes the same path as a failed request.
    Result<core::sys::HttpReply> reply = Error("url is empty");
    if (!config_.DownloadURL.empty()) {
        core::sys::HttpGetOptions options;
        options.timeout = config_.RequestTimeout;
        options.max_reply = config_.MaxReply;
        // The loop in RunDownload looks at the token only between calls, so the request gets it
        // too.
        options.stop = std::move(stop);
        reply = core::sys::HttpGet(url, options);
    }
    if (!reply.ok()) {
        core::sys::Printf("[Satoshi genesis] read Validated SatoshiGenesisByUrl return error: %s.\n",
                          reply.error().text());
        return BtcMoveDownloadStep::kWait;
    }
    if (reply->body.size() < kBTCMoveLogMinReply) {
        core::sys::Printf("[Satoshi genesis] got data count 0.\n");
        return BtcMoveDownloadStep::kWait;
    }
    std::vector<std::string> items = SplitItems(reply->body);
    core::sys::Printf("[Satoshi genesis] got data count %d.\n", items.size());
    // Items past those asked for belong to later pages; they are asked for again there.
    if (items.size() > static_cast<size_t>(wanted)) items.resize(static_cast<size_t>(wanted));
    // SplitItems never gives an empty list, so this happens only when nothing was wanted.
    if (items.empty()) return BtcMoveDownloadStep::kWait;

    // Built in a copy, so a refused reply leaves no trace in the cursor.
    std::vector<std::string> lines = cursor.lines;
    lines.insert(lines.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
    const std::vector<SatoshiGenesis> entries = core::stores::SatoshiGenesisPageParseForShow(lines);
    if (entries.empty()) return BtcMoveDownloadStep::kWait;
    // Checks the whole page, earlier lines included. If pages held 100 entries, page 3 would start
    // at 201 and its slot 4 must hold 205. LocalEntry finds entries by position alone, so a
    // misplaced one would be served under another number.
    for (size_t slot = 0; slot < entries.size(); ++slot) {
        const int64_t want = PageStart(cursor.page) + static_cast<int64_t>(slot);
        if (entries[slot].TransferNo.value != want) {
            core::sys::Printf("[Satoshi genesis] got data refused: transfer number %d in the slot of %d.\n",
                              entries[slot].TransferNo.value, want);
            return BtcMoveDownloadStep::kWait;
        }
    }
    // Writes the page from its first entry each time, not just the new items. A store that cannot
    // save ends the task, whereas a bad reply is tried again later.
    if (Error err = store.SaveBTCMoveLogPageData(cursor.page, entries); err) {
        core::sys::PrintLine("[Satoshi genesis] SaveBTCMoveLogPageData Error: " + err.text());
        return BtcMoveDownloadStep::kEnd;
    }
    cursor.lines = std::move(lines);
    // A page still short means the source gave fewer items than asked for, so the task waits
    // before asking for the rest.
    if (cursor.lines.size() < static_cast<size_t>(kBTCMoveLogPageSize)) return BtcMoveDownloadStep::kWait;
    cursor.page += 1;
    cursor.lines.clear();
    return BtcMoveDownloadStep::kNextPage;
}

// Full pages follow each other without a pause; the wait comes only when a step brought too little
// or failed. The shared pointer keeps the store alive for the whole run.
void BtcMoveLog::RunDownload(std::shared_ptr<BlockStore> store, std::stop_token stop) {
    if (!store) return;
    auto cursor = LoadDownloadCursor(*store);
    if (!cursor.ok()) {
        core::sys::PrintLine("[Satoshi genesis] read the stored log pages Error: " + cursor.error().text());
        return;
    }
    std::mutex wait_mutex;  // only for the waits below
    std::condition_variable_any wake;
    while (!stop.stop_requested()) {
        switch (DownloadPage(*store, *cursor, stop)) {
            case BtcMoveDownloadStep::kNextPage:
                break;
            case BtcMoveDownloadStep::kWait: {
                std::unique_lock lock(wait_mutex);
                // Nothing notifies this condition and the predicate is constantly false, so the
                // wait ends only after the retry period or on a stop request, which the loop
                // condition then sees.
                wake.wait_for(lock, stop, config_.RetryPeriod, [] { return false; });
                break;
            }
            case BtcMoveDownloadStep::kEnd:
                return;
        }
    }
}

}  // namespace tevrin::mint::blockchain
