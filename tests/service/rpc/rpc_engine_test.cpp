// The interface over the real chain engine and transaction pool: what the queries show agrees with the
// blocks the engine inserted, a transfer built by the interface, submitted and mined moves the balances
// and is found by the value-transfer scan, and a fee raise the engine refuses leaves the pooled
// transaction as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "miner/memtxpool/mem_tx_pool.hpp"
#include "mint/coinbase/reward_schedule.hpp"
#include "service/rpc/rpc_fixture.hpp"
#include "service/server/block_cache.hpp"
#include "support/engine_chain.hpp"
#include "support/hex.hpp"
#include "support/scratch_dir.hpp"

namespace tevrin::service::rpc {
namespace {

class RpcEngineTest : public ::testing::Test {
  protected:
    // Settings are shared by the whole process. The reset runs before SetUp opens the chain and
    // again after TearDown, so no test inherits settings from another.
    RpcEngineTest() { testing::ResetSettings(); }
    ~RpcEngineTest() override { testing::ResetSettings(); }

    void SetUp() override {
        // Open gives a value that tests true on failure, hence the inverted check.
        ASSERT_FALSE(chain_.Open());
        auto built = chain_.Build(6);
        ASSERT_TRUE(built.ok()) << built.error().text();
        blocks_ = *built;
        backend_ = std::make_unique<testing::ChainBackend>(chain_.engine());
        pool_ = std::make_unique<miner::memtxpool::MemTxPool>();
        // The pool is tied to the engine before it starts, because it validates submissions
        // against the engine's state.
        pool_->SetBlockChain(&chain_.engine());
        pool_->Start();
        // The service receives plain pointers and owns neither object, so the backend and the pool
        // must outlive it.
        service_ = std::make_unique<RpcService>(RpcConfig{}, backend_.get(), pool_.get());
        auto bound = service_->Serve("127.0.0.1", 0);
        ASSERT_TRUE(bound.ok()) << bound.error().text();
        port_ = *bound;
    }
    void TearDown() override {
        // Taken down in reverse order of use: the service first, since it points at the pool, then
        // the pool, since it points at the engine, and the chain last.
        service_.reset();
        pool_.reset();
        chain_.Close();
    }

    nlohmann::json Get(const std::string& target) {
        auto reply = testing::HttpGet(port_, target);
        EXPECT_TRUE(reply.ok()) << reply.error().text();
        // Parsing is told not to throw, so a body that is not JSON gives a discarded value.
        return reply.ok() ? nlohmann::json::parse(reply->body, nullptr, false) : nlohmann::json();
    }
    std::string Balances() {
        std::string list;
        for (int i = 0; i < testing::kFixtureMiners; ++i) {
            list += (i ? "," : "") + testing::TestAccount(i).AddressReadable;
        }
        return Get("/query?action=balances&address_list=" + list).dump();
    }
    // Coins of test account i as the engine's state holds them.
    std::string Coins(int i) {
        // Two things can be absent here: the lookup itself may fail, or it may succeed with no
        // record for the address. An address without a record reads as "ㄜ0:0", which is what an
        // unused account shows before its first transfer.
        auto balance = chain_.engine().State()->Balance(testing::TestAddress(i));
        EXPECT_TRUE(balance.ok());
        return balance.ok() && *balance ? (*balance)->Tevrin.ToFinString() : "ㄜ0:0";
    }

    // Declared before the chain because the chain's path is built from it. It is also destroyed
    // after the chain, so the directory outlives the engine's files.
    testing::ScratchDir dir_;
    testing::EngineChain chain_{dir_ / "data"};
    std::unique_ptr<testing::ChainBackend> backend_;
    std::unique_ptr<miner::memtxpool::MemTxPool> pool_;
    std::vector<core::interfaces::BlockPtr> blocks_;
    std::unique_ptr<RpcService> service_;
    uint16_t port_ = 0;
};

TEST_F(RpcEngineTest, QueriesAgreeWithTheInsertedBlocks) {
    const nlohmann::json last = Get("/query?action=last_block&info=1");
    EXPECT_EQ(last.value("height", 0), 6);
    EXPECT_EQ(last.value("hash", ""), blocks_.back()->HashFresh().ToHex());
    EXPECT_EQ(last.value("transaction_count", -1), 1);

    uint64_t rewards = 0;
    for (const auto& block : blocks_) {
        const uint64_t h = block->GetHeight();
        // Adds up the schedule's reward for each inserted height, to be compared with the total
        // the interface reports.
        rewards += mint::coinbase::BlockCoinBaseRewardNumber(h);
        const nlohmann::json intro = Get("/query?action=block_intro&height=" + std::to_string(h));
        EXPECT_EQ(intro.value("hash", ""), block->HashFresh().ToHex()) << h;
        EXPECT_EQ(intro.value("prev_hash", ""), block->GetPrevHash().ToHex()) << h;
        // The fixture's miners take turns by height modulo 4, so block 5 belongs to account 1.
        EXPECT_EQ(intro["coinbase"].value("address", ""), testing::TestAccount(h % 4).AddressReadable) << h;
        // The first block carries no transfer and each later one carries one. The coinbase is not
        // counted, or the first block would show 1.
        EXPECT_EQ(intro.value("transaction_count", -1), h >= 2 ? 1 : 0) << h;
        // The cache reads the engine's store and state the same way.
        auto cached = server::LoadBlockWithCache(*chain_.engine().State(), h);
        ASSERT_TRUE(cached.ok()) << cached.error().text();
        EXPECT_EQ((*cached)->HashFresh(), block->HashFresh());
    }
    // Whole coins are integers in the reply.
    const nlohmann::json supply = Get("/query?action=total_supply");
    EXPECT_TRUE(supply["block_reward"].is_number());
    // Comparing the dumped text also rules out a fractional form such as "6.0", which a numeric
    // comparison would accept.
    EXPECT_EQ(supply["block_reward"].dump(), std::to_string(rewards)) << supply.dump();

    const nlohmann::json balances =
        Get("/query?action=balances&kind=h&address_list=" + testing::TestAccount(1).AddressReadable);
    // With "kind=h" the reply gives the coin balance as text in the same form as ToFinString, so
    // the two can be compared directly.
    EXPECT_EQ(balances["list"][0].value("tevrin", ""), Coins(1));
}

TEST_F(RpcEngineTest, ATransferBuiltSubmittedAndMinedMovesTheBalances) {
    const auto from = testing::TestAccount(1);
    const auto to = testing::TestAccount(7);
    const std::string before_from = Coins(1);
    // The receiver starts from nothing, so its balance after mining must be exactly the amount
    // sent.
    ASSERT_EQ(Coins(7), "ㄜ0:0");
    // The timestamp is given explicitly, close to the fixture chain's own fixed time, instead of
    // being left to the wall clock.
    const nlohmann::json built =
        Get("/create?action=value_transfer_tx&transfer_kind=tevrin&main_prikey=" + from.PrivateKey.ToHex() +
            "&fee=" + Q("ㄜ1:244") + "&amount=" + Q("ㄜ3:246") + "&to_address=" + to.AddressReadable +
            "&timestamp=" + std::to_string(testing::kTestTimestamp + 3));
    ASSERT_EQ(built.value("ret", -1), 0) << built.dump();
    auto submitted =
        testing::HttpPost(port_, "/submit?action=transaction&hexbody=true", built.value("body", ""), "");
    ASSERT_TRUE(submitted.ok());
    EXPECT_EQ(submitted->body, R"({"ret":0,"status":"success"})");
    // Unfunded satoshi and diamond transfers are refused by the engine's validation.
    const std::vector<std::pair<std::string, std::string>> unfunded = {
        {"transfer_kind=satoshi&amount=5",
         "Address " + from.AddressReadable + " satoshi 0 not enough, need at least 5."},
        {"transfer_kind=diamond&diamonds=WTYUIA", "Diamond <WTYUIA> not exist."},
    };
    // Both transactions are built without complaint, because creation does not check funds. Only
    // the submission, which validates against the engine's state, refuses them.
    for (const auto& [kind, errmsg] : unfunded) {
        const nlohmann::json other =
            Get("/create?action=value_transfer_tx&" + kind + "&main_prikey=" + from.PrivateKey.ToHex() +
                "&fee=" + Q("ㄜ1:244") + "&to_address=" + to.AddressReadable +
                "&timestamp=" + std::to_string(testing::kTestTimestamp + 3));
        ASSERT_EQ(other.value("ret", -1), 0) << other.dump();
        auto refused =
            testing::HttpPost(port_, "/submit?action=transaction&hexbody=1", other.value("body", ""), "");
        ASSERT_TRUE(refused.ok());
        EXPECT_EQ(nlohmann::json::parse(refused->body).value("errmsg", ""), errmsg) << kind;
    }
    // The refused transactions left no trace, so the next block will contain the coin transfer
    // alone.
    ASSERT_EQ(pool_->TxTotalCount(), 1u);

    auto mined = chain_.Append(pool_->CopyTxsOrderByFeePurity(0, 100, 1000000), testing::TestAddress(0));
    ASSERT_TRUE(mined.ok()) << mined.error().text();
    EXPECT_EQ((*mined)->GetCustomerTransactionCount(), 1u);
    EXPECT_EQ(Coins(7), "ㄜ3:246");
    // The sender pays the amount and the fee and has earlier balance of its own, so only a change
    // is asserted here; the exact figure is compared with the interface's reply below.
    EXPECT_NE(Coins(1), before_from);
    const nlohmann::json moved =
        Get("/query?action=balances&kind=h&address_list=" + to.AddressReadable + "," + from.AddressReadable);
    // The list follows the order of the addresses in the request: receiver first, sender second.
    EXPECT_EQ(moved["list"][0].value("tevrin", ""), "ㄜ3:246");
    EXPECT_EQ(moved["list"][1].value("tevrin", ""), Coins(1));
    // The engine's store indexes the mined transfer: the scan finds it by hash and by position.
    const nlohmann::json scanned =
        Get("/query?action=scan_value_transfers&txhash=" + built.value("hash", ""));
    EXPECT_EQ(scanned.value("height", 0u), (*mined)->GetHeight()) << scanned.dump();
    // The transfer has a single action, so its index "ai" is 0.
    EXPECT_EQ(scanned["effective_actions"],
              nlohmann::json::parse(R"([{"ai":0,"tevrin":"ㄜ3:246","to":")" + to.AddressReadable + R"("}])"));
    // Position 0 is the first transaction after the coinbase, which is not counted here. Both ways
    // of asking must give the same reply.
    EXPECT_EQ(
        Get("/query?action=scan_value_transfers&txposi=0&height=" + std::to_string((*mined)->GetHeight())),
        scanned);
}

TEST_F(RpcEngineTest, ARefusedFeeRaiseLeavesThePooledTransactionAsItWas) {
    const auto from = testing::TestAccount(1);
    const nlohmann::json built =
        Get("/create?action=value_transfer_tx&transfer_kind=tevrin&main_prikey=" + from.PrivateKey.ToHex() +
            "&fee=" + Q("ㄜ1:244") + "&amount=" + Q("ㄜ3:246") +
            "&to_address=" + testing::TestAccount(7).AddressReadable +
            "&timestamp=" + std::to_string(testing::kTestTimestamp + 3));
    auto submitted =
        testing::HttpPost(port_, "/submit?action=transaction&hexbody=1", built.value("body", ""), "");
    ASSERT_TRUE(submitted.ok());
    ASSERT_EQ(submitted->body, R"({"ret":0,"status":"success"})");
    const std::string hash = built.value("hash", "");
    const core::fields::Bytes32 key(testing::Hex(hash));
    const core::interfaces::TransactionPtr pooled = pool_->CheckTxExistByHash(key);
    ASSERT_NE(pooled, nullptr);
    const core::sys::Bytes before = *pooled->Serialize();

    // Sends the request at once and returns the parsed reply, so every call may change the pool.
    const auto raise = [&](const std::string& fee) {
        return Get("/operate?action=raise_tx_fee&fee_prikey=" + from.PrivateKey.ToHex() + "&fee=" + Q(fee) +
                   "&txhash=" + hash);
    };
    // More than the address holds: the engine refuses the raised copy.
    const nlohmann::json refused = raise("ㄜ1:252");
    EXPECT_EQ(refused.value("ret", -1), 1) << refused.dump();
    const std::string errmsg = refused.value("errmsg", "");
    // Only the two ends of the message are compared, because the balance between them depends on
    // what the account has mined and sent in the fixture blocks.
    EXPECT_TRUE(errmsg.starts_with("address " + from.AddressReadable + " balance ")) << errmsg;
    EXPECT_TRUE(errmsg.ends_with(" need ㄜ1:252.")) << errmsg;
    const core::interfaces::TransactionPtr kept = pool_->CheckTxExistByHash(key);
    ASSERT_NE(kept, nullptr) << "the pooled transaction was dropped";
    // Both pointers are checked: the first catches a replaced transaction in the pool, the second
    // a change made to the original object.
    EXPECT_EQ(*kept->Serialize(), before);
    EXPECT_EQ(*pooled->Serialize(), before);
    EXPECT_EQ(pool_->TxTotalCount(), 1u);

    // A refusal must not block a later valid raise of the same transaction.
    EXPECT_EQ(raise("ㄜ2:244").dump(), R"({"ret":0,"status":"success"})");
    const core::interfaces::TransactionPtr raised = pool_->CheckTxExistByHash(key);
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(raised->GetFee().ToFinString(), "ㄜ2:244");
    // The raised copy replaced the old one; a count of 2 would mean that both could be mined.
    EXPECT_EQ(pool_->TxTotalCount(), 1u);
    // Mined with the new fee.
    auto mined = chain_.Append(pool_->CopyTxsOrderByFeePurity(0, 100, 1000000), testing::TestAddress(0));
    ASSERT_TRUE(mined.ok()) << mined.error().text();
    // Index 0 holds the coinbase, so the transfer is at index 1.
    EXPECT_EQ((*mined)->GetTransactions().at(1)->GetFee().ToFinString(), "ㄜ2:244");
}

}  // namespace
}  // namespace tevrin::service::rpc
