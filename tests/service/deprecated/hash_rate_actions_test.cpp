// The hash-rate actions over the service, against chains of known difficulties and timestamps.
#include "service/deprecated/hash_rate_actions.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "mint/difficulty/worth.hpp"
#include "service/deprecated/deprecated_fixture.hpp"

namespace tevrin::service::deprecated {
namespace {

using mint::difficulty::CalculateDifficultyWorth;
using mint::difficulty::ConvertPowPowerToShowFormat;

constexpr uint32_t kEasy = 0xF8FFFFFF;
// Numerically smaller than kEasy, yet it stands for more work; the charts test relies on this when
// it expects the hard tip to be the largest sample.
constexpr uint32_t kHard = 0xE0123456;

// Evenly spaced timestamps make the average time per block equal to `seconds` over any stretch of
// the chain.
uint64_t Every(uint64_t seconds, uint64_t h) { return testing::kTestTimestamp + seconds * h; }

class HashRateTest : public DeprecatedTest {
  protected:
    nlohmann::json Query(const std::string& action) {
        const testing::HttpReply r = Get("/query?action=" + action);
        // With exceptions turned off, a malformed body gives a discarded value, which the check
        // below reports together with the body.
        nlohmann::json parsed = nlohmann::json::parse(r.body, nullptr, false);
        EXPECT_FALSE(parsed.is_discarded()) << r.body;
        return parsed;
    }
    // The numbers are big integers, so they are compared as decimal text and not converted to a
    // machine type.
    static std::string Digits(const mpz_class& v) { return v.get_str(); }
};

TEST_F(HashRateTest, PowPowerSpreadsTheTipWorkOverAQuarterPeriod) {
    struct Case {
        uint64_t top;
        uint64_t seconds;  // between blocks
        uint64_t divisor;  // of the tip's work
    };
    // 288 / 4 = 72 blocks back; a span of 0 seconds counts as 1.
    for (const Case& c : std::vector<Case>{{100, 7, 7}, {73, 300, 300}, {80, 0, 1}}) {
        SCOPED_TRACE(c.top);
        // Build starts at tip_height + 1, so this makes it write the chain again from height 1
        // with the new timestamps.
        tip_height = 0;
        Build(
            c.top, [](uint64_t) { return kHard; }, [&](uint64_t h) { return Every(c.seconds, h); });
        const mpz_class power = CalculateDifficultyWorth(kHard) / c.divisor;
        EXPECT_EQ(Query("powpower"),
                  (nlohmann::json{{"power", Digits(power)}, {"show", ConvertPowPowerToShowFormat(power)}}));
    }
}

TEST_F(HashRateTest, PowPowerOnAChainShorterThanTheSpanIsAnError) {
    // One block fewer than the 72 the action looks back.
    Build(
        71, [](uint64_t) { return kHard; }, [](uint64_t h) { return Every(300, h); });
    const nlohmann::json reply = Query("powpower");
    ASSERT_EQ(reply.size(), 1u) << reply.dump();
    EXPECT_FALSE(reply.at("err").get<std::string>().empty());
}

TEST_F(HashRateTest, HashRateIsZeroUpTo48BlocksThenTheWorkOverTheirTime) {
    const mpz_class worth = CalculateDifficultyWorth(kHard);
    // The target rate is the tip's work spread over the intended 300 seconds per block. It does
    // not depend on the real block times, so it is the same in both replies below.
    const mpz_class target = worth / 300;
    Build(
        48, [](uint64_t) { return kHard; }, [](uint64_t h) { return Every(10, h); });
    EXPECT_EQ(Query("hashrate"), (nlohmann::json{{"current_hashrate", "0"},
                                                 {"current_show", "0H/s"},
                                                 {"target_hashrate", Digits(target)},
                                                 {"target_show", ConvertPowPowerToShowFormat(target)}}));
    // Only heights 49 to 60 are added. Counting 48 blocks back from 60 gives height 12, and the
    // 480 seconds between them make 10 per block, hence the work over 10.
    Build(
        60, [](uint64_t) { return kHard; }, [](uint64_t h) { return Every(10, h); });
    const mpz_class current = worth / 10;
    EXPECT_EQ(Query("hashrate"), (nlohmann::json{{"current_hashrate", Digits(current)},
                                                 {"current_show", ConvertPowPowerToShowFormat(current)},
                                                 {"target_hashrate", Digits(target)},
                                                 {"target_show", ConvertPowPowerToShowFormat(target)}}));
}

TEST_F(HashRateTest, HashRateWithoutTheOlderHeadReportsOnlyTheError) {
    // Only the state learns of a tip at height 60; no block is put in the store, so the older head
    // cannot be read. The reply must then drop the target rate as well, though that needs the tip
    // alone.
    ASSERT_FALSE(chain.root->SetLastestBlockHeadAndMeta(
        testing::MakeBlock(60, {testing::MakeCoinbase(testing::TestAddress(9))})));
    const nlohmann::json reply = Query("hashrate");
    ASSERT_EQ(reply.size(), 1u) << reply.dump();
    EXPECT_TRUE(reply.contains("err"));
}

class ChartTest : public HashRateTest {
  protected:
    void SetUp() override {
        HashRateTest::SetUp();
        // Set after the base SetUp; the fixture's destructor resets the settings, so the short
        // period does not reach other tests.
        core::sys::GlobalSettings().retarget_interval = 4;  // 300 periods are 1200 blocks
    }
    // Every eighth block is hard. Samples 4 blocks apart therefore alternate between hard and
    // easy, and a sample taken from a wrong height shows up.
    static uint32_t Difficulty(uint64_t h) { return h % 8 == 0 ? kHard : kEasy; }
    // The 300 scaled samples from `tip` back by `step`, oldest first, and `extra` scaled after them.
    static std::vector<std::string> Expected(uint64_t tip, uint64_t step,
                                             std::optional<mpz_class> extra = {}) {
        // Values are scaled so that the largest becomes 10000, with integer division at both
        // steps. An `extra` above both works takes over as the largest and shrinks all other
        // values.
        mpz_class largest = std::max(CalculateDifficultyWorth(kHard), CalculateDifficultyWorth(kEasy));
        if (extra && *extra > largest) largest = *extra;
        const mpz_class divisor = largest / 10000;
        std::vector<std::string> out;
        // The index runs from 299 down to 0. For a tip of 1200 the first sample is height 1200 -
        // 299 * 3 = 303 with step 3, and height 4 with step 4.
        for (uint64_t i = 300; i-- > 0;)
            out.push_back(Digits(CalculateDifficultyWorth(Difficulty(tip - step * i)) / divisor));
        if (extra) out.push_back(Digits(*extra / divisor));
        return out;
    }
};

TEST_F(ChartTest, ChartsAreEmptyBelow300PeriodsThenSampleSpreadAndPerPeriod) {
    // 1199 blocks are 299 full periods of 4, one short of the 300 needed.
    Build(1199, Difficulty, [](uint64_t h) { return Every(300, h); });
    EXPECT_EQ(Get("/query?action=hashrate_charts").body, "{\"historys\":[],\"days30\":[]}");

    // One more block completes the 300th period. The clock has not moved since the last request,
    // so these charts must follow the chain at once, unlike the v3 charts.
    Build(1200, Difficulty, [](uint64_t h) { return Every(300, h); });
    const nlohmann::json charts = Query("hashrate_charts");
    const auto historys = charts.at("historys");
    const auto days30 = charts.at("days30");
    ASSERT_EQ(historys.size(), 300u);
    ASSERT_EQ(days30.size(), 300u);
    // Bare numbers: spread every 1200 / 300 - 1 = 3 blocks, per period every 4.
    std::vector<std::string> got_historys, got_days30;
    // dump() would keep the quotes of a JSON string, so this also proves that the values are sent
    // as numbers.
    for (const auto& v : historys) got_historys.push_back(v.dump());
    for (const auto& v : days30) got_days30.push_back(v.dump());
    EXPECT_EQ(got_historys, Expected(1200, 3));
    EXPECT_EQ(got_days30, Expected(1200, 4));
    EXPECT_EQ(got_days30.back(), "10000");  // the hard tip is the largest
}

TEST_F(ChartTest, AShortStoredBlockFailsTheCharts) {
    Build(1200, Difficulty, [](uint64_t h) { return Every(300, h); });
    core::fields::Bytes32 other;
    other.bytes[5] = 0x77;
    // Height 1196 is one period before the tip and so one of the per-period samples. The 50 bytes
    // stored for it under another hash are too short to be read as a block.
    chain.store->PutBlockBytes(1196, other, core::sys::Bytes(50, 1));
    EXPECT_EQ(Query("hashrate_charts"), (nlohmann::json{{"err", "block data read error"}}));
    clock->fetch_add(1000);
    EXPECT_EQ(Query("hashrate_charts_v3"), (nlohmann::json{{"err", "block data read error"}}));
}

TEST_F(ChartTest, ChartsV3AddTheCurrentRateTimesTheTargetTimeAsTheLastValue) {
    Build(300, Difficulty, [](uint64_t h) { return Every(5, h); });
    // Height 300 is not a multiple of 8, so this tip is an easy one, unlike the tip at 1200 below.
    const mpz_class tip_target = CalculateDifficultyWorth(Difficulty(300)) / 300;
    EXPECT_EQ(Get("/query?action=hashrate_charts_v3").body,
              "{\"ret\":0,\"current_hashrate\":0,\"current_show\":\"0H/s\",\"target_hashrate\":" +
                  Digits(tip_target) + ",\"target_show\":\"" + ConvertPowPowerToShowFormat(tip_target) +
                  "\",\"days30\":[]}");

    // The reply for the short chain is cached, so the clock has to pass the cache time before the
    // longer chain can show.
    clock->fetch_add(kChartsCacheTime);
    Build(1200, Difficulty, [](uint64_t h) { return Every(5, h); });
    const mpz_class worth = CalculateDifficultyWorth(kHard);
    const mpz_class current = worth / 5;  // 300 blocks in 1500 seconds
    const mpz_class target = worth / 300;
    std::string days30;
    // The added value is worth / 5 * 300, about 60 times the hard work. It becomes the 10000 of
    // the scale, and the hard samples fall to about 10000 / 60, or 166.
    for (const std::string& v : Expected(1200, 4, current * 300)) days30 += (days30.empty() ? "" : ",") + v;
    EXPECT_EQ(Get("/query?action=hashrate_charts_v3").body,
              "{\"ret\":0,\"current_hashrate\":" + Digits(current) + ",\"current_show\":\"" +
                  ConvertPowPowerToShowFormat(current) + "\",\"target_hashrate\":" + Digits(target) +
                  ",\"target_show\":\"" + ConvertPowPowerToShowFormat(target) + "\",\"days30\":[" + days30 +
                  "]}");
    EXPECT_TRUE(days30.ends_with(",10000")) << days30;
}

TEST_F(ChartTest, ChartsV3AreCachedFor300Seconds) {
    Build(1200, Difficulty, [](uint64_t h) { return Every(5, h); });
    const std::string first = Get("/query?action=hashrate_charts_v3").body;
    // Height 1201 is stamped 9 * 1201 = 10809 seconds after the base, against 6000 for height
    // 1200, which is enough to change the current rate.
    Build(1201, Difficulty, [](uint64_t h) { return Every(9, h); });  // a slower block arrives
    clock->fetch_add(kChartsCacheTime - 1);
    EXPECT_EQ(Get("/query?action=hashrate_charts_v3").body, first);
    // Exactly 300 seconds after the first reply the cached one no longer counts.
    clock->fetch_add(1);
    const std::string rebuilt = Get("/query?action=hashrate_charts_v3").body;
    EXPECT_NE(rebuilt, first);
    Build(1202, Difficulty, [](uint64_t h) { return Every(9, h); });
    EXPECT_EQ(Get("/query?action=hashrate_charts_v3").body, rebuilt);  // cached from the rebuild on
}

}  // namespace
}  // namespace tevrin::service::deprecated
