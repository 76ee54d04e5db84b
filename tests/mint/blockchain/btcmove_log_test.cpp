/*
 * Tests a log of numbered transfers that is downloaded in pages of 50 and looked up by number. A
 * loopback HTTP server generates entries from their numbers, so replies, stored pages and lookup
 * results can be compared with values computed on the spot. The download tests carry a cursor from
 * LoadDownloadCursor through repeated DownloadPage calls and check the queries, the returned step
 * and the stored pages. The lookup tests share a fake store in a fixture and check which source
 * answers: a cached page, a stored page or the server.
 */
#include "mint/blockchain/btcmove_log.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "chain/blockstorev2/block_store.hpp"
#include "core/sys/config.hpp"
#include "core/sys/ini.hpp"
#include "support/fake_block_store.hpp"
#include "support/keys.hpp"
#include "support/loopback_http_server.hpp"
#include "support/scratch_dir.hpp"

namespace tevrin::mint::blockchain {
namespace {

using namespace std::chrono_literals;
using core::stores::SatoshiGenesis;
using testing::LoopbackHttpServer;
using Step = BtcMoveDownloadStep;

// The log entry of transfer number n, every field derived from n.
SatoshiGenesis Entry(int64_t n, uint32_t quantity_offset = 0) {
    static const std::array<core::fields::Bytes21, 3> addresses = {
        testing::TestAddress(1), testing::TestAddress(2), testing::TestAddress(3)};
    SatoshiGenesis g;
    g.TransferNo = static_cast<uint32_t>(n);
    g.BitcoinBlockHeight = static_cast<uint32_t>(600000 + n);
    g.BitcoinBlockTimestamp = static_cast<uint64_t>(1600000000 + n);
    g.BitcoinEffectiveGenesis = static_cast<uint32_t>(10 * n);
    // The quantity runs from 1 to 7 before the offset: entry 52 has 1 + 52 % 7 = 4, the amount
    // expected in a printed line further down. The offset marks entries of a rewritten page.
    g.BitcoinQuantity = static_cast<uint32_t>(1 + n % 7) + quantity_offset;
    g.AdditionalTotalTvrAmount = static_cast<uint32_t>(100 * n);
    g.OriginAddress = addresses[static_cast<size_t>(n % 3)];
    g.BitcoinTransferHash.bytes.fill(static_cast<uint8_t>(n));
    return g;
}

// Both ends are included, so 1 to 50 gives one full page; a last number below the first gives an
// empty list.
std::vector<SatoshiGenesis> Entries(int64_t first, int64_t last, uint32_t quantity_offset = 0) {
    std::vector<SatoshiGenesis> out;
    for (int64_t n = first; n <= last; ++n) out.push_back(Entry(n, quantity_offset));
    return out;
}

// Joins the entries with "|" between them and none at the end, which is the form of a server
// reply.
std::string Items(int64_t first, int64_t last) {
    std::string out;
    for (const auto& line : core::stores::SatoshiGenesisPageSerializeForShow(Entries(first, last))) {
        out += out.empty() ? line : "|" + line;
    }
    return out;
}

// A log server holding transfer numbers 1 to `total`: "?trsno=a&limit=b" gives the items from a, at most
// b of them (all that follow with ignore_limit), "?trsno=a" the one item a; nothing past the total.
struct LogServer {
    // Atomic because the test changes it while the server's handler may read it. Both values stand
    // before the HTTP server, so they exist before its handler can run and outlive it.
    std::atomic<int64_t> total;
    std::atomic<bool> ignore_limit{false};
    LoopbackHttpServer http{[this](const std::string& target) {
        const int64_t first = testing::QueryNumber(target, "trsno");
        const int64_t limit = testing::QueryNumber(target, "limit");
        // Without a limit the query number is negative and one item is meant. For
        // trsno=101&limit=50 the last item would be 150, and the next line cuts it to the total,
        // so 120 entries leave 20 items.
        int64_t last = limit < 0 ? first : (ignore_limit ? total.load() : first + limit - 1);
        last = std::min(last, total.load());
        // A query past the total still gets status 200, with an empty body; the downloader has to
        // read this as nothing new.
        return LoopbackHttpServer::Reply{200, first >= 1 && first <= last ? Items(first, last) : ""};
    }};

    explicit LogServer(int64_t entries) : total(entries) {}
    std::string Url() const { return http.Url("/log"); }
    std::string LastTarget() const {
        auto t = http.Targets();
        return t.empty() ? "" : t.back();
    }
};

// The default retry period is long, which does not matter to tests that call DownloadPage
// themselves; the task test passes a short one.
BtcMoveLogConfig DownloadFrom(std::string url, std::chrono::milliseconds retry = kBTCMoveLogRetryPeriod) {
    BtcMoveLogConfig config;
    config.DownloadURL = std::move(url);
    config.RetryPeriod = retry;
    return config;
}

// Gives null after recording the failure, so callers assert on the pointer before they use it.
std::unique_ptr<chain::blockstorev2::BlockStore> OpenStore(const testing::ScratchDir& dir) {
    auto store = chain::blockstorev2::BlockStore::NewBlockStore({dir / "blockstore"});
    EXPECT_TRUE(store.ok()) << store.error().text();
    return store.ok() ? std::move(store).value() : nullptr;
}

// Every stored page, in order, and its entry count; every entry must sit in its transfer number's slot.
std::vector<size_t> PageSizes(core::interfaces::BlockStore& store) {
    std::vector<size_t> sizes;
    const int64_t count = store.GetBTCMoveLogTotalPage().value();
    for (int64_t page = 1; page <= count; ++page) {
        auto entries = store.GetBTCMoveLogPageData(page);
        EXPECT_TRUE(entries.ok()) << entries.error().text();
        if (!entries.ok()) return sizes;
        // The expected range follows from page and size: page 3 with 20 entries must equal entries
        // 101 to 120. A gap, a shift or a wrong field on a page therefore shows up here as well as
        // in the sizes.
        EXPECT_EQ(*entries,
                  Entries(50 * (page - 1) + 1, 50 * (page - 1) + static_cast<int64_t>(entries->size())))
            << "page " << page;
        sizes.push_back(entries->size());
    }
    return sizes;
}

TEST(BtcMoveLogConfig, DownloadAddressOnlyWhenEnabled) {
    struct Case {
        const char* ini;
        std::string lookup, download;
    };
    // With enable = false the address still serves lookups, while the download address stays
    // empty. Without the section both are empty, and the two periods have the same defaults in all
    // three cases.
    const std::vector<Case> cases = {
        {"[btcmovecheck]\nenable = true\nlogs_url = http://logs.example/x\n", "http://logs.example/x",
         "http://logs.example/x"},
        {"[btcmovecheck]\nenable = false\nlogs_url = http://logs.example/x\n", "http://logs.example/x", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        auto doc = core::sys::IniDocument::Parse(c.ini);
        ASSERT_TRUE(doc.ok()) << doc.error().text();
        core::sys::Inicnf cnf(std::move(*doc));
        const BtcMoveLogConfig config = NewBtcMoveLogConfig(cnf);
        EXPECT_EQ(config.LookupURL, c.lookup) << c.ini;
        EXPECT_EQ(config.DownloadURL, c.download) << c.ini;
        EXPECT_EQ(config.RetryPeriod, std::chrono::hours(8));
        EXPECT_EQ(config.RequestTimeout, std::chrono::seconds(10));
    }
}

TEST(BtcMoveLogDownload, PagesOf120EntriesAndResume) {
    testing::ScratchDir dir;
    LogServer server(120);
    auto store = OpenStore(dir);
    ASSERT_TRUE(store);
    BtcMoveLog log(DownloadFrom(server.Url()), nullptr);

    auto cursor = log.LoadDownloadCursor(*store);
    ASSERT_TRUE(cursor.ok()) << cursor.error().text();
    // The first two replies fill pages 1 and 2 with 50 entries, so the next page can follow at
    // once. The third brings 20 of 50, which means the log's end is reached for now.
    EXPECT_EQ(log.DownloadPage(*store, *cursor), Step::kNextPage);
    EXPECT_EQ(log.DownloadPage(*store, *cursor), Step::kNextPage);
    EXPECT_EQ(log.DownloadPage(*store, *cursor), Step::kWait);
    EXPECT_EQ(server.http.Targets(),
              (std::vector<std::string>{"/log?trsno=1&limit=50", "/log?trsno=51&limit=50",
                                        "/log?trsno=101&limit=50"}));
    EXPECT_EQ(PageSizes(*store), (std::vector<size_t>{50, 50, 20}));
    EXPECT_EQ(cursor->page, 3);

    // Nothing new yet: the rest of page 3 is asked for and nothing changes.
    EXPECT_EQ(log.DownloadPage(*store, *cursor), Step::kWait);
    // The query continues behind what is stored: 20 entries of page 3 end at 120, so it starts at
    // 121 and asks for the 30 that are missing.
    EXPECT_EQ(server.LastTarget(), "/log?trsno=121&limit=30");
    EXPECT_EQ(PageSizes(*store), (std::vector<size_t>{50, 50, 20}));

    // After a restart the download resumes with the same query and fills page 3 further.
    store->Close();
    store = OpenStore(dir);
    ASSERT_TRUE(store);
    BtcMoveLog restarted(DownloadFrom(server.Url()), nullptr);
    cursor = restarted.LoadDownloadCursor(*store);
    ASSERT_TRUE(cursor.ok()) << cursor.error().text();
    EXPECT_EQ(cursor->page, 3);
    // The cursor carries the 20 stored entries of the unfinished page, since the page is later
    // saved whole and not appended to.
    EXPECT_EQ(cursor->lines.size(), 20u);
    // Ten more entries bring page 3 from 20 to 30, still short of 50, so the step is again kWait.
    server.total = 130;
    EXPECT_EQ(restarted.DownloadPage(*store, *cursor), Step::kWait);
    EXPECT_EQ(server.LastTarget(), "/log?trsno=121&limit=30");
    EXPECT_EQ(PageSizes(*store), (std::vector<size_t>{50, 50, 30}));
}

TEST(BtcMoveLogDownload, ResumesAfterAFullLastPageWithTheNextPage) {
    testing::FakeBlockStore store;
    ASSERT_FALSE(store.SaveBTCMoveLogPageData(1, Entries(1, 50)));
    ASSERT_FALSE(store.SaveBTCMoveLogPageData(2, Entries(51, 100)));
    LogServer server(120);
    BtcMoveLog log(DownloadFrom(server.Url()), nullptr);
    auto cursor = log.LoadDownloadCursor(store);
    ASSERT_TRUE(cursor.ok()) << cursor.error().text();
    // A full last page is not reopened: two pages of 50 put the cursor at an empty page 3, and its
    // first query starts at 101.
    EXPECT_EQ(cursor->page, 3);
    EXPECT_TRUE(cursor->lines.empty());
    EXPECT_EQ(log.DownloadPage(store, *cursor), Step::kWait);
    EXPECT_EQ(server.LastTarget(), "/log?trsno=101&limit=50");
    EXPECT_EQ(PageSizes(store), (std::vector<size_t>{50, 50, 20}));
}

TEST(BtcMoveLogDownload, KeepsOnlyTheItemsAskedFor) {
    testing::FakeBlockStore store;
    ASSERT_FALSE(store.SaveBTCMoveLogPageData(1, Entries(1, 20)));
    LogServer server(200);
    // The server now sends everything from the requested number on: 180 items for the first query,
    // of which 30 belong to page 1.
    server.ignore_limit = true;
    BtcMoveLog log(DownloadFrom(server.Url()), nullptr);
    auto cursor = log.LoadDownloadCursor(store);
    ASSERT_TRUE(cursor.ok()) << cursor.error().text();
    EXPECT_EQ(log.DownloadPage(store, *cursor), Step::kNextPage);
    EXPECT_EQ(server.LastTarget(), "/log?trsno=21&limit=30");
    EXPECT_EQ(log.DownloadPage(store, *cursor), Step::kNextPage);
    // Two full pages and no third one show that the surplus items were dropped and did not spill
    // into later pages.
    EXPECT_EQ(PageSizes(store), (std::vector<size_t>{50, 50}));
}

TEST(BtcMoveLogDownload, ABadReplyChangesNothing) {
    // These are the entries that would complete page 1. The cases for size, redirect and missing
    // address use them so that the reply would be good but for that one fault.
    const std::string good_rest = Items(21, 50);
    struct Case {
        const char* name;
        LoopbackHttpServer::Reply reply;
        bool empty_url;
        std::string printed;
    };
    // A reply is taken whole or not at all: in the second case two good lines come before the bad
    // one and still nothing is stored. For 22 to 51 the count is right, but slot 21 would receive
    // number 22.
    const std::vector<Case> cases = {
        {"31 bytes", {200, std::string(31, 'x')}, false, "[Satoshi genesis] got data count 0.\n"},
        {"one malformed line",
         {200, Items(21, 22) + "|1,2,3"},
         false,
         "[Satoshi genesis] got data count 3.\n"},
        {"numbers off by one",
         {200, Items(22, 51)},
         false,
         "[Satoshi genesis] got data refused: transfer number 22 in the slot of 21.\n"},
        {"a repeated number",
         {200, Items(21, 21) + "|" + Items(21, 22)},
         false,
         "[Satoshi genesis] got data refused: transfer number 21 in the slot of 22.\n"},
        {"more than 1 MiB",
         {200, good_rest + std::string(kBTCMoveLogMaxReply, ' ')},
         false,
         "[Satoshi genesis] read Validated SatoshiGenesisByUrl return error: http reply larger than 1048576 "
         "bytes.\n"},
        {"redirect",
         {302, good_rest, {"Location: /log?trsno=21&limit=30"}},
         false,
         "[Satoshi genesis] read Validated SatoshiGenesisByUrl return error: http redirect refused (status "
         "302).\n"},
        {"no address",
         {200, good_rest},
         true,
         "[Satoshi genesis] read Validated SatoshiGenesisByUrl return error: url is empty.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::FakeBlockStore store;
        ASSERT_FALSE(store.SaveBTCMoveLogPageData(1, Entries(1, 20)));
        LoopbackHttpServer server([&](const std::string&) { return c.reply; });
        BtcMoveLog log(DownloadFrom(c.empty_url ? "" : server.Url("/log")), nullptr);
        auto cursor = log.LoadDownloadCursor(store);
        ASSERT_TRUE(cursor.ok()) << cursor.error().text();

        ::testing::internal::CaptureStdout();
        const Step step = log.DownloadPage(store, *cursor);
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(step, Step::kWait);
        EXPECT_NE(out.find(c.printed), std::string::npos) << out;
        EXPECT_EQ(PageSizes(store), std::vector<size_t>{20});
        EXPECT_EQ(cursor->page, 1);
        // The cursor must also stay as it was, so that the next attempt asks for the same 30
        // entries again.
        EXPECT_EQ(cursor->lines.size(), 20u);
    }
}

TEST(BtcMoveLogDownload, AClosedStoreEndsTheTask) {
    testing::ScratchDir dir;
    LogServer server(120);
    // Held by a shared pointer because the download task below takes one.
    std::shared_ptr<core::interfaces::BlockStore> store = OpenStore(dir);
    ASSERT_TRUE(store);
    BtcMoveLog log(DownloadFrom(server.Url()), nullptr);
    auto cursor = log.LoadDownloadCursor(*store);
    ASSERT_TRUE(cursor.ok()) << cursor.error().text();
    store->Close();  // as a rollback does to the store the task holds

    ::testing::internal::CaptureStdout();
    const Step step = log.DownloadPage(*store, *cursor);
    const std::string out = ::testing::internal::GetCapturedStdout();
    // The server still has entries to give, so it is the failing save that must lead to kEnd
    // instead of kWait; waiting would retry on a store that stays closed.
    EXPECT_EQ(step, Step::kEnd);
    EXPECT_NE(out.find("[Satoshi genesis] SaveBTCMoveLogPageData Error: "), std::string::npos) << out;

    // The task itself ends without being stopped.
    std::atomic<bool> done{false};
    std::jthread task([&](std::stop_token stop) {
        log.RunDownload(store, stop);
        done = true;
    });
    // Waits up to 500 times 10 ms, that is 5 seconds. The check comes before the jthread's
    // destructor asks for a stop, so it shows that the task ended by itself.
    for (int i = 0; i < 500 && !done; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(done);
}

TEST(BtcMoveLogDownload, TaskRetriesAndStopsAtOnce) {
    struct Case {
        std::chrono::milliseconds retry;
        size_t requests;  // waited for before the stop
    };
    // A short period shows the retries of the unfinished page; an 8-hour one that the stop ends the wait.
    for (const Case c : {Case{20ms, 6}, Case{kBTCMoveLogRetryPeriod, 3}}) {
        SCOPED_TRACE(c.retry.count());
        LogServer server(120);
        auto store = std::make_shared<testing::FakeBlockStore>();
        BtcMoveLog log(DownloadFrom(server.Url(), c.retry), nullptr);
        std::jthread task([&](std::stop_token stop) { log.RunDownload(store, stop); });
        ASSERT_TRUE(server.http.WaitForRequests(c.requests, 10s));
        std::this_thread::sleep_for(50ms);  // into the wait
        const auto start = std::chrono::steady_clock::now();
        task.request_stop();
        task.join();
        // The bound lies far below the 8-hour period, so passing it proves that the stop request
        // interrupts the wait.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
        const auto targets = server.http.Targets();
        ASSERT_GE(targets.size(), c.requests);
        // The first three queries fetched the pages; those from index 3 on are retries and must
        // repeat the same unfinished part.
        for (size_t i = 3; i < targets.size(); ++i) EXPECT_EQ(targets[i], "/log?trsno=121&limit=30");
        EXPECT_EQ(PageSizes(*store), (std::vector<size_t>{50, 50, 20}));
    }
}

class BtcMoveLogLookupTest : public ::testing::Test {
  protected:
    BtcMoveLog Log(std::string url = "") {
        BtcMoveLogConfig config;
        config.LookupURL = std::move(url);
        // The log gets the store through a function and not as an object, so it must not be used
        // after the fixture that owns the store.
        return BtcMoveLog(config, [this] { return &store_; });
    }
    // An empty result gives 0, which cannot be mistaken for an entry because quantities start at
    // 1.
    static uint32_t Quantity(const std::optional<SatoshiGenesis>& g) {
        return g ? g->BitcoinQuantity.value : 0;
    }

    testing::FakeBlockStore store_;
};

TEST_F(BtcMoveLogLookupTest, SlotsOfTheLocalPages) {
    ASSERT_FALSE(store_.SaveBTCMoveLogPageData(1, Entries(1, 50)));
    ASSERT_FALSE(store_.SaveBTCMoveLogPageData(2, Entries(51, 100)));
    ASSERT_FALSE(store_.SaveBTCMoveLogPageData(3, Entries(101, 110)));
    auto log = Log();
    // The numbers sit on both sides of each page border: 50 is the last slot of page 1, 51 the
    // first of page 2 and 110 the last one filled on page 3.
    for (int64_t n : {1, 50, 51, 100, 101, 110}) EXPECT_EQ(log.Lookup(n), Entry(n)) << n;
    // 111 falls into an empty slot of page 3 and 151 on a page that does not exist. No address is
    // configured, so a miss ends without a request.
    for (int64_t n : {0, -1, 111, 151}) EXPECT_EQ(log.Lookup(n), std::nullopt) << n;

    ::testing::internal::CaptureStdout();
    (void)log.Lookup(52);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "[Satoshi genesis] load from local database, Trsno: 52, BTC: 4, Address: " +
                  Entry(52).OriginAddress.ToReadable() + ".\n");
}

TEST_F(BtcMoveLogLookupTest, OnlyTheLastFullPageIsCached) {
    ASSERT_FALSE(store_.SaveBTCMoveLogPageData(1, Entries(1, 50)));
    ASSERT_FALSE(store_.SaveBTCMoveLogPageData(2, Entries(51, 100)));
    ASSERT_FALSE(store_.SaveBTCMoveLogPageData(3, Entries(101, 120)));
    auto log = Log();
    const uint32_t changed = 1000;  // added to the quantity of the rewritten pages
    // Brings page 1 into the cache. The lookup after it reads page 3, which has just 20 entries
    // and so must not push page 1 out.
    ASSERT_TRUE(log.Lookup(5));
    ASSERT_TRUE(log.Lookup(105));
    for (int64_t page : {1, 2}) {
        // The pages are rewritten behind the log's back: page 2 covers 50 * 2 - 49 = 51 to 100. An
        // old quantity then reveals a cached page, and one raised by 1000 a fresh read.
        ASSERT_FALSE(store_.SaveBTCMoveLogPageData(page, Entries(50 * page - 49, 50 * page, changed)));
    }
    ASSERT_FALSE(store_.SaveBTCMoveLogPageData(3, Entries(101, 120, changed)));

    EXPECT_EQ(Quantity(log.Lookup(7)), Entry(7).BitcoinQuantity.value);               // page 1 from the cache
    EXPECT_EQ(Quantity(log.Lookup(110)), Entry(110, changed).BitcoinQuantity.value);  // page 3 read again
    EXPECT_EQ(Quantity(log.Lookup(60)), Entry(60, changed).BitcoinQuantity.value);    // page 2 replaces 1
    // The lookup of 60 put page 2 into the cache, so page 1 is read again and shows the new
    // quantity. This proves that one page is kept, not two.
    EXPECT_EQ(Quantity(log.Lookup(8)), Entry(8, changed).BitcoinQuantity.value);
}

TEST_F(BtcMoveLogLookupTest, AsksTheLogServerWhenNotStored) {
    ASSERT_FALSE(store_.SaveBTCMoveLogPageData(1, Entries(1, 20)));
    LogServer server(120);
    auto log = Log(server.Url());
    EXPECT_EQ(log.Lookup(10), Entry(10));  // stored: the server is not asked
    EXPECT_TRUE(server.http.Targets().empty());
    // 77 is not among the 20 stored entries, so the server is asked for that one item without a
    // limit. 121 lies past its total and comes back empty.
    EXPECT_EQ(log.Lookup(77), Entry(77));
    EXPECT_EQ(log.Lookup(121), std::nullopt);
    EXPECT_EQ(server.http.Targets(), (std::vector<std::string>{"/log?trsno=77", "/log?trsno=121"}));

    server.http.Stop();
    // A server that no longer answers gives the same empty result as an unknown number.
    EXPECT_EQ(log.Lookup(78), std::nullopt);
}

TEST_F(BtcMoveLogLookupTest, TheServersReplyIsPrintedEscapedAndCut) {
    const std::string good = Items(7, 7);
    // The text begins with a newline and copies a genuine log line, then adds a terminal control
    // sequence. Printed as it is, it would look like a line of the program's own.
    const std::string forged =
        "\n[Satoshi genesis] load from local database, Trsno: 7, BTC: 1, Address: x.\n\x1b[2J";
    // The handler reads this variable by reference, so the loop sets it before the lookup that
    // triggers the request.
    std::string body;
    LoopbackHttpServer server([&](const std::string&) { return LoopbackHttpServer::Reply{200, body}; });
    auto log = Log(server.Url("/log"));

    struct Case {
        std::string body;
        std::string printed;  // the whole line printed for the reply
        bool found;
    };
    // A well-formed item must come out unchanged by the escaping. For the long reply the exact
    // text is left open and just the limits below are checked.
    const std::vector<Case> cases = {
        {good, "[Satoshi genesis] got data by url: " + good + "\n", true},
        {forged + std::string(4096, 'A'), "", false},
    };
    for (const auto& c : cases) {
        body = c.body;
        ::testing::internal::CaptureStdout();
        const auto got = log.Lookup(7);
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(got.has_value(), c.found);
        const size_t at = out.find("[Satoshi genesis] got data by url: ");
        ASSERT_NE(at, std::string::npos) << out;
        // Takes everything from the prefix to the end of the output, so the single newline counted
        // below also shows that nothing was printed after this line.
        const std::string line = out.substr(at);
        if (!c.printed.empty()) {
            EXPECT_EQ(line, c.printed);
        }
        // One line, no control bytes, bounded however long the reply.
        EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
        EXPECT_EQ(line.find('\x1b'), std::string::npos);
        // Allows four characters of output for each shown byte of the reply, plus 100 for the
        // prefix and the rest of the line.
        EXPECT_LT(line.size(), 100 + 4 * kBTCMoveLogShownReply);
        // The forged text stays inside the reply's line.
        EXPECT_EQ(out.find("\n[Satoshi genesis] load from local database"), std::string::npos) << out;
    }
}

}  // namespace
}  // namespace tevrin::mint::blockchain
