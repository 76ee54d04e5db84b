// The home page over the service: its lines against chains of known timestamps, and its 5-second cache.
#include "service/deprecated/home_page.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <iomanip>
#include <sstream>

#include "core/stores/diamond_smelt.hpp"
#include "miner/memtxpool/mem_tx_pool.hpp"
#include "mint/difficulty/worth.hpp"
#include "service/deprecated/deprecated_fixture.hpp"

namespace tevrin::service::deprecated {
namespace {

constexpr uint32_t kDifficulty = 0xE0123456;
constexpr std::string_view kSep = "\n\n<br><br> ";

// Formats in the machine's local time zone, as the page does, so the expected text holds wherever
// the test runs.
std::string Local(uint64_t t) {
    const std::time_t tt = static_cast<std::time_t>(t);
    std::tm local{};
    localtime_r(&tt, &local);
    std::ostringstream out;
    out << std::put_time(&local, "%Y/%m/%d %H:%M:%S");
    return out.str();
}

class HomePageTest : public DeprecatedTest {
  protected:
    // Block h gets the timestamp kTestTimestamp + seconds * h. A second call only adds blocks:
    // after BuildEvery(10, 300), BuildEvery(11, 300) writes just block 11, at kTestTimestamp +
    // 3300.
    void BuildEvery(uint64_t top, uint64_t seconds) {
        Build(
            top, [](uint64_t) { return kDifficulty; },
            [seconds](uint64_t h) { return testing::kTestTimestamp + seconds * h; });
    }
    // The expected first line, read from the current tip, so it has to be called after the blocks
    // are built and diamond_number is set.
    std::string Head() {
        return "height: " + std::to_string(tip->GetHeight()) + ", tx: 0, hash: " + tip->Hash().ToHex() +
               ", difficulty: " + std::to_string(kDifficulty) +
               ", create_time: " + Local(tip->GetTimestamp()) +
               ", diamond number: " + std::to_string(diamond_number);
    }
    uint32_t diamond_number = 0;
};

TEST_F(HomePageTest, LinesShowTheTipPowerAverageTimesAndPeers) {
    struct Case {
        uint64_t interval;  // blocks per retarget period
        uint64_t top;
        uint64_t seconds;           // between blocks
        std::string power_divisor;  // of the tip's work
        std::string averages;
    };
    // The times show minutes and seconds only: 3725 s is 1 h 2 min 5 s and reads 02:05. With an
    // interval of 4, height 1444 itself opens a period, so "1444+0" has no blocks to average. In
    // the last case the tip is at kTestTimestamp + 30500 and the genesis time is 1000 s before
    // kTestTimestamp, so 31500 s over 100 blocks give 315 s.
    const std::vector<Case> cases = {
        {4, 1444, 305, "305",
         "block average time, last year: 05:05 ( 305s/300s = 1.02), last quarter: 05:05 ( 305s/300s = 1.02), "
         "month: 05:05 ( 305s/300s = 1.0167), week: 05:05 ( 305s/300s = 1.0167), "
         "last from 1444+0: 00:00 ( 0s/300s = 0.000000)"},
        {4, 1444, 3725, "3725",
         "block average time, last year: 02:05 ( 3725s/300s = 12.42), last quarter: 02:05 ( 3725s/300s = "
         "12.42), month: 02:05 ( 3725s/300s = 12.4167), week: 02:05 ( 3725s/300s = 12.4167), "
         "last from 1444+0: 00:00 ( 0s/300s = 0.000000)"},
        // Windows longer than the chain read 0; the last one starts at 1 and runs from the genesis time.
        {288, 100, 305, "305",
         "block average time, last year: 00:00 ( 0s/300s = 0.00), last quarter: 00:00 ( 0s/300s = 0.00), "
         "month: 00:00 ( 0s/300s = 0.0000), week: 00:00 ( 0s/300s = 0.0000), "
         "last from 1+100: 05:15 ( 315s/300s = 1.050000)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.averages);
        core::sys::GlobalSettings().retarget_interval = c.interval;
        // Makes Build begin at height 1 again, so that each case writes its own chain over the one
        // before.
        tip_height = 0;
        BuildEvery(c.top, c.seconds);
        // The power is the work of the tip divided by the seconds per block, as a whole number
        // with the remainder dropped.
        const mpz_class power =
            mint::difficulty::CalculateDifficultyWorth(kDifficulty) / mpz_class(c.power_divisor);
        const std::string expected =
            "<html>" + Head() + std::string(kSep) +
            "real time pow power: " + mint::difficulty::ConvertPowPowerToShowFormat(power) +
            std::string(kSep) + c.averages + std::string(kSep) + "no peers" + std::string(kSep) + "</html>";
        // The service reads this same clock. Without the step it would answer the second and third
        // case with the cached page of the case before.
        clock->fetch_add(kHomePageCacheTime);
        EXPECT_EQ(Get("/").body, expected);
    }
}

TEST_F(HomePageTest, TheLatestDiamondAndTheNodesPoolAreShown) {
    BuildEvery(10, 300);
    core::stores::DiamondSmelt smelt;
    smelt.Number = 7;
    ASSERT_FALSE(chain.root->SetLastestDiamond(smelt));
    diamond_number = 7;
    miner::memtxpool::MemTxPool mempool;
    // The service takes its pool when it is created, so it is started again to use this one. Only
    // with this pool does the page show a txpool line; in the test above the averages are followed
    // directly by the peers.
    StartService({}, &mempool);
    const std::string page = Get("/").body;
    EXPECT_TRUE(page.starts_with("<html>" + Head() + std::string(kSep))) << page;
    EXPECT_TRUE(page.ends_with(std::string(kSep) + "txpool length: 0, size: 0.000000kb, diamond: " +
                               std::string(kSep) + "no peers" + std::string(kSep) + "</html>"))
        << page;
}

// Peers whose names look like markup.
class MarkupPeersBackend : public testing::ChainBackend {
  public:
    using ChainBackend::ChainBackend;
    // Holds each character that HTML gives a meaning, both kinds of quotes and a closing tag that
    // would end the page early.
    std::string AllPeersDescribe() override {
        return "p2p connected: 2, peers: <img src=x.y>, a&b\"'</html>(127.0.0.1:3331)";
    }
};

TEST_F(HomePageTest, OutsideTextsAreEscaped) {
    BuildEvery(10, 300);
    MarkupPeersBackend peers(chain);
    StartService({}, nullptr, &peers);
    const std::string page = Get("/").body;
    EXPECT_TRUE(page.ends_with(std::string(kSep) +
                               "p2p connected: 2, peers: &lt;img src=x.y&gt;, a&amp;b&#34;&#39;&lt;/html&gt;"
                               "(127.0.0.1:3331)" +
                               std::string(kSep) + "</html>"))
        << page;
    EXPECT_EQ(page.find("<img"), std::string::npos);
}

TEST_F(HomePageTest, ThePageIsRebuiltAfterFiveSecondsAndAFailedRebuildKeepsIt) {
    BuildEvery(10, 300);
    const std::string first = Get("/").body;
    BuildEvery(11, 300);
    clock->fetch_add(kHomePageCacheTime - 1);
    // An unknown path gets the home page too, and from the same cache: block 11 exists by now, but
    // 4 seconds after the first page the old one is still served.
    EXPECT_EQ(Get("/nosuch").body, first);
    clock->fetch_add(1);
    const std::string second = Get("/").body;
    EXPECT_TRUE(second.starts_with("<html>height: 11, ")) << second;

    // A state without a tip: the error text is the reply, and its attempt restarts the 5 seconds.
    auto empty = std::make_shared<testing::MemChainState>();
    chain.SetState(empty);
    clock->fetch_add(kHomePageCacheTime);
    const std::string failed = Get("/").body;
    EXPECT_EQ(failed, "MemChainState: no latest block set");
    // Counted from the first page, the failed rebuild comes at 10 s. At 14 s the last good page is
    // served again, not the error, and at 15 s the next attempt fails in the same way.
    clock->fetch_add(kHomePageCacheTime - 1);
    EXPECT_EQ(Get("/").body, second);
    clock->fetch_add(1);
    EXPECT_EQ(Get("/").body, failed);
}

}  // namespace
}  // namespace tevrin::service::deprecated
