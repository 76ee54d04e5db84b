/*
 * Runs MinerConsole behind a real HTTP port on the loopback address and checks its routes,
 * headers, reply cache, request limits and start errors. Expected bodies come from the same render
 * functions applied to the pool, so these tests cover what is served and when, not the layout. The
 * fixture fills a PreparedPool, serves it on a free port and gives the console a clock built from
 * start_ and offset_. Cached replies therefore age when a test moves offset_, without any waiting.
 */
#include "miner/console/miner_console.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/sys/ini.hpp"
#include "core/sys/net/listener.hpp"
#include "miner/console/prepared_pool.hpp"
#include "support/http_test_client.hpp"
#include "support/keys.hpp"
#include "support/websocket_test_client.hpp"

namespace tevrin::miner::console {
namespace {

using namespace std::chrono_literals;
using tevrin::testing::HttpGet;
using tevrin::testing::HttpPost;

minerpool::AccountStoreData Totals(uint32_t blocks, uint64_t unconfirmed) {
    minerpool::AccountStoreData data;
    data.findBlocks = blocks;
    data.unconfirmedRewards = unconfirmed;
    return data;
}

TEST(MinerConsoleConfig, ReadsThePort) {
    struct Case {
        std::string section;
        int64_t port;
    };
    // A value that is not a number falls back to 3340, but an explicit 0 is kept as 0 and not
    // taken for a missing setting.
    const std::vector<Case> cases = {{"", 3340},
                                     {"console_http_port = 8080", 8080},
                                     {"console_http_port = x", 3340},
                                     {"console_http_port = 0", 0}};
    for (const Case& c : cases) {
        auto doc = core::sys::IniDocument::Parse("[minerpool]\n" + c.section);
        ASSERT_TRUE(doc.ok());
        EXPECT_EQ(NewMinerConsoleConfig(core::sys::Inicnf(*doc)).HttpListenPort, c.port) << c.section;
    }
}

// A console on 127.0.0.1 over a prepared pool, with a clock the test moves.
class MinerConsoleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        pool_ = std::make_shared<PreparedPool>();
        // The second account has more found blocks, 4 against 1, so the sorted address list runs
        // opposite to the pool's own order and a reply that skipped the sorting would be noticed.
        pool_->AddAccount(tevrin::testing::TestAddress(1), 1, 100, Totals(1, 1234567));
        pool_->AddAccount(tevrin::testing::TestAddress(2), 2, 300, Totals(4, 0));
        pool_->SetConnecting(3);
        // The clock reads offset_ on each call, so a later change to it takes effect on the
        // running console.
        console_ = std::make_unique<MinerConsole>(MinerConsoleConfig{}, pool_,
                                                  [this] { return start_ + offset_.load() * 1ms; });
        // Port 0 lets the system choose a free port, so test runs side by side do not collide. The
        // number actually bound comes back as the result.
        auto port = console_->Serve("127.0.0.1", 0);
        ASSERT_TRUE(port.ok()) << port.error().text();
        port_ = *port;
    }

    // A failed request is recorded and yields an empty body, so the calling test goes on to its
    // own comparisons.
    std::string Get(const std::string& target) {
        auto reply = HttpGet(port_, target);
        EXPECT_TRUE(reply.ok()) << reply.error().text();
        return reply.ok() ? reply->body : "";
    }

    std::shared_ptr<PreparedPool> pool_;
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    // Atomic because the test thread sets it while the console's serving threads read it through
    // the clock.
    std::atomic<int64_t> offset_{0};  // milliseconds
    // Declared after the pool and the clock's fields. Members are destroyed in reverse order, so
    // the console is gone before anything its clock reads.
    std::unique_ptr<MinerConsole> console_;
    uint16_t port_ = 0;
};

TEST_F(MinerConsoleTest, RoutesAndHeaders) {
    auto console = HttpGet(port_, "/api/console");
    ASSERT_TRUE(console.ok());
    EXPECT_EQ(console->status, 200);
    EXPECT_EQ(console->Header("content-type"), "text/json;charset=utf-8");
    EXPECT_EQ(console->Header("access-control-allow-origin"), "*");
    // The 2 is the number of accounts and the 3 is the connection count, both set in SetUp.
    EXPECT_EQ(console->body, RenderConsoleJson(pool_->Config(), 2, 3));

    auto addresses = HttpGet(port_, "/api/addresses?limit=1");
    ASSERT_TRUE(addresses.ok());
    EXPECT_EQ(addresses->Header("content-type"), "text/json;charset=utf-8");
    EXPECT_EQ(addresses->Header("access-control-allow-origin"), "*");
    const auto list = BuildAddressList(pool_->CurrentAccounts());
    EXPECT_EQ(addresses->body, "{\"datalist\":[" + RenderAddressRow(list[0]) + "]}");
    EXPECT_EQ(list[0].Account.address, tevrin::testing::TestAddress(2));  // most found blocks first

    // A form body is read too.
    auto posted = HttpPost(port_, "/api/addresses", "address=" + tevrin::testing::TestAddress(1).ToReadable(),
                           "application/x-www-form-urlencoded");
    ASSERT_TRUE(posted.ok());
    // Address 1 stands second in the sorted list, so this row shows that the address picked it and
    // not its position.
    EXPECT_EQ(posted->body, "{\"datalist\":[" + RenderAddressRow(list[1]) + "]}");

    // Paths without a route of their own get the home page with status 200, not a 404. The last
    // one shows that a path below /api/console does not count as that route.
    for (const std::string target : {"/", "/index.html", "/api", "/api/console/x"}) {
        auto home = HttpGet(port_, target);
        ASSERT_TRUE(home.ok()) << target;
        EXPECT_EQ(home->status, 200) << target;
        EXPECT_EQ(home->body, RenderHomePage(pool_->Config(), 3, pool_->CurrentAccounts())) << target;
        EXPECT_EQ(home->Header("access-control-allow-origin"), "") << target;
    }
}

TEST_F(MinerConsoleTest, RepliesAreCachedForTenSeconds) {
    // These requests, made at offset 0, fill the caches that the checks below rely on.
    const std::string console = Get("/api/console");
    const std::string addresses = Get("/api/addresses");
    const std::string home = Get("/");

    // The three changes touch both JSON replies: the client count and the number of addresses in
    // one, a worth and a new row in the other.
    pool_->SetConnecting(9);
    pool_->SetWorth(0, 700);
    pool_->AddAccount(tevrin::testing::TestAddress(3), 1, 0, Totals(0, 0));
    // One millisecond before the ten seconds are over, the old replies must still come back.
    offset_ = 9999;
    EXPECT_EQ(Get("/api/console"), console);
    EXPECT_EQ(Get("/api/addresses"), addresses);
    // The page shows the pool as it is now.
    EXPECT_NE(Get("/"), home);
    EXPECT_NE(Get("/").find("<p>TotalClients: 9</p>"), std::string::npos);

    // At exactly 10,000 ms the cached reply already counts as expired.
    offset_ = 10000;
    EXPECT_EQ(Get("/api/console"), RenderConsoleJson(pool_->Config(), 3, 9));
    const std::string fresh = Get("/api/addresses");
    EXPECT_NE(fresh, addresses);
    EXPECT_NE(fresh.find(tevrin::testing::TestAddress(3).ToReadable()), std::string::npos);
    EXPECT_NE(fresh.find("\"realtime_power\":700,"), std::string::npos);

    // A rebuilt cache lives ten seconds from its own building.
    pool_->SetConnecting(1);
    // The cache was rebuilt at 10,000, so it is 9,999 ms old here and still reports 9 clients,
    // although the pool now says 1.
    offset_ = 19999;
    EXPECT_EQ(Get("/api/console"), RenderConsoleJson(pool_->Config(), 3, 9));
}

TEST_F(MinerConsoleTest, OversizedRequestsAreRefused) {
    const std::string long_query(kConsoleHeaderMax + 1, 'a');
    auto reply = HttpGet(port_, "/api/addresses?address=" + long_query);
    ASSERT_TRUE(reply.ok()) << reply.error().text();
    // The exact status is left open; any error code will do as long as a reply arrives.
    EXPECT_GE(reply->status, 400);

    auto body = HttpPost(port_, "/api/addresses", "address=" + std::string(kConsoleBodyMax + 1, 'b'),
                         "application/x-www-form-urlencoded");
    if (body.ok()) {  // else the connection was cut while the body was sent
        EXPECT_EQ(body->status, 413);
    }

    // The console still serves.
    EXPECT_EQ(Get("/api/console"), RenderConsoleJson(pool_->Config(), 2, 3));
}

TEST_F(MinerConsoleTest, OneAddressHoldsOnlyItsShareOfTheConnections) {
    // Declared before the sockets because it has to outlive them.
    boost::asio::io_context ioc;
    std::vector<boost::asio::ip::tcp::socket> held;
    for (size_t i = 0; i < kConsoleMaxConnectionsPerAddress; ++i) {
        auto served = tevrin::testing::ServedOnceFrom(ioc, port_, "127.0.0.2");
        ASSERT_TRUE(served) << i;
        // Destroying a socket closes it and would give its place back, so the sockets are kept
        // until the test ends.
        held.push_back(std::move(*served));
    }
    // This is one connection more than the share. The expected text spells out 8 while the loop
    // uses the constant, so the two have to agree.
    const tevrin::testing::PlainReply turned = tevrin::testing::HttpGetFrom(port_, "127.0.0.2", "/");
    EXPECT_EQ(turned.status, 503);
    EXPECT_EQ(turned.body, "too many open connections from 127.0.0.2 (at most 8)");
    EXPECT_EQ(Get("/api/console"), RenderConsoleJson(pool_->Config(), 2, 3));
}

TEST(MinerConsole, StartNeedsAPool) {
    // A null pool is accepted on construction and reported by Start as an error.
    MinerConsole console(MinerConsoleConfig{}, nullptr);
    core::sys::Error error = console.Start();
    ASSERT_TRUE(error);
    EXPECT_EQ(error.text(), "miner pool not be set.");
}

TEST(MinerConsole, StartGoesOnWhenThePortIsTakenAndPrintsOnlyTheError) {
    auto pool = std::make_shared<PreparedPool>();
    MinerConsole first(MinerConsoleConfig{}, pool);
    // This console stays in scope to the end of the test and so keeps the port occupied while the
    // second one starts.
    auto taken = first.Serve("", 0);
    ASSERT_TRUE(taken.ok()) << taken.error().text();

    MinerConsole second(MinerConsoleConfig{*taken}, pool);
    ::testing::internal::CaptureStdout();
    core::sys::Error error = second.Start();
    // The capture ends before the checks, because gtest prints its own failure messages to
    // standard output and they would be swallowed.
    const std::string out = ::testing::internal::GetCapturedStdout();
    // A taken port does not make Start fail; the only sign of it is the printed line. The whole
    // output is compared, so any further line would break the test.
    EXPECT_FALSE(error) << error.text();
    EXPECT_EQ(out, core::sys::Sprintf("listen tcp :%d: bind: address already in use\n", *taken));
}

}  // namespace
}  // namespace tevrin::miner::console
