/*
 * Checks that the console's view of a mining pool hands out rows that are copies. Plain structs
 * with the member functions the view calls take the place of the pool, its period and its
 * accounts, so the test can set values directly. The test reads the view without a period, then
 * with two accounts, changes one account, and compares the old rows with a fresh reading that goes
 * on to the address list and the row text.
 */
#include "miner/console/miner_pool_view.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "miner/console/console_pages.hpp"
#include "support/keys.hpp"

namespace tevrin::miner::console {
namespace {

// The shape of the mining pool that the view reads.
struct ShapedAccount {
    core::fields::Bytes21 address;
    size_t clients = 0;
    mpz_class worth;
    // Created with the account, so the test can append rewards without setting the pointer first.
    minerpool::SharedAccountStoreDataPtr storeData = std::make_shared<minerpool::SharedAccountStoreData>();

    const core::fields::Bytes21& Address() const { return address; }
    size_t ClientCount() const { return clients; }
    mpz_class GetRealtimePowWorth() const { return worth; }
    const minerpool::SharedAccountStoreDataPtr& StoreData() const { return storeData; }
};
struct ShapedPeriod {
    std::vector<std::shared_ptr<ShapedAccount>> accounts;
    std::vector<std::shared_ptr<ShapedAccount>> GetAccounts() const { return accounts; }
};
struct ShapedPool {
    minerpool::MinerPoolConfig config;
    int32_t connecting = 0;
    // Null until a period is set; the view has to answer with no accounts then.
    std::shared_ptr<ShapedPeriod> period;

    const minerpool::MinerPoolConfig& Config() const { return config; }
    int32_t CurrentTcpConnectingCount() const { return connecting; }
    std::shared_ptr<ShapedPeriod> CurrentPeriod() const { return period; }
};

TEST(MinerPoolView, CopiesTheCurrentPeriod) {
    ShapedPool pool;
    pool.config.TcpListenPort = 4444;
    pool.connecting = 5;
    MinerPoolView<ShapedPool> view(&pool);
    EXPECT_EQ(view.Config().TcpListenPort, 4444);
    EXPECT_EQ(view.CurrentTcpConnectingCount(), 5);
    EXPECT_TRUE(view.CurrentAccounts().empty());  // no period yet

    pool.period = std::make_shared<ShapedPeriod>();
    auto first = std::make_shared<ShapedAccount>();
    first->address = tevrin::testing::TestAddress(1);
    first->clients = 2;
    // 27 digits, more than 64 bits can hold, so a narrowing on the way to the row would show.
    first->worth = mpz_class("987654321987654321987654321");
    first->storeData->appendUnconfirmedRewards(100, 1234567);
    auto second = std::make_shared<ShapedAccount>();
    second->address = tevrin::testing::TestAddress(2);
    second->storeData->Change([](minerpool::AccountStoreData& data) { data.findBlocks = 3; });
    pool.period->accounts = {first, second};

    const std::vector<ConsoleAccount> accounts = view.CurrentAccounts();
    ASSERT_EQ(accounts.size(), 2u);
    EXPECT_EQ(accounts[0].address, first->address);
    EXPECT_EQ(accounts[0].clients, 2u);
    EXPECT_EQ(accounts[0].realtimePowWorth, first->worth);
    EXPECT_EQ(accounts[0].storeData.unconfirmedRewards, 1234567u);
    EXPECT_EQ(accounts[1].storeData.findBlocks, 3u);

    // The rows are copies: later changes of the pool do not reach them.
    first->storeData->appendUnconfirmedRewards(101, 1);
    // The pool's account now holds two reward entries, while the row taken earlier still holds
    // one.
    EXPECT_EQ(accounts[0].storeData.unconfirmedRewardListCount(), 1u);
    // A fresh reading has the later reward: 1234567 + 1 is printed as 1,234,568. The list does not
    // keep the pool's order, as the second account comes first.
    const auto list = BuildAddressList(view.CurrentAccounts());
    EXPECT_EQ(list[0].Account.address, second->address);
    EXPECT_NE(RenderAddressRow(list[1]).find("\"unconfirmed_rewards\":\"ㄜ1,234,568:240\""),
              std::string::npos);
}

}  // namespace
}  // namespace tevrin::miner::console
