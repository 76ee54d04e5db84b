// The engine's insert: a chain built the way miners build it, every check refusing a block that differs
// from a good one in the one field it looks at, the feeds, and a subscriber that reads the state for
// every block while blocks arrive back to back.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>

#include "core/account/address.hpp"
#include "core/actions/transfer_actions.hpp"
#include "core/blocks/merkle.hpp"
#include "core/blocks/parse_block.hpp"
#include "core/genesis/genesis.hpp"
#include "core/genesis/network.hpp"
#include "core/stores/balance.hpp"
#include "core/stores/diamond.hpp"
#include "core/transactions/transaction_0_coinbase.hpp"
#include "core/transactions/transaction_2_simple.hpp"
#include "mint/blockchain/block_limits.hpp"
#include "mint/coinbase/reward_schedule.hpp"
#include "mint/difficulty/constants.hpp"
#include "support/block_builder.hpp"
#include "support/block_mining.hpp"
#include "support/engine_chain.hpp"
#include "support/field_values.hpp"
#include "support/keys.hpp"
#include "support/ledger_test.hpp"
#include "support/scratch_dir.hpp"

namespace tevrin::mint::blockchain {
namespace {

using core::blocks::Block_v1;
using core::fields::Amount;
using core::fields::Bytes21;
using core::fields::Bytes32;
using core::interfaces::BlockPtr;
using core::interfaces::TransactionPtr;
using core::transactions::Transaction_0_Coinbase;
using core::transactions::Transaction_2_Simple;
using testing::Fin;
using testing::FixtureTime;
using testing::TestAccount;
using testing::TestAddress;
using testing::TransferAt;

// A harder difficulty field: the first-generation target 0x40 followed by zeros, met by about one hash
// in four, so that a block can miss it.
constexpr uint32_t kQuarterCompact = 0xFE000000;

// Serializes the block and parses it again, so the copy has transaction objects of its own. A test
// can then change the copy, down to a signature byte, and the block it came from stays good for
// later use. The cast to Block_v1 opens the fields that the tests write directly.
std::shared_ptr<Block_v1> CopyOf(const BlockPtr& block) {
    auto parsed = core::blocks::ParseBlock(block->Serialize().value(), 0);
    EXPECT_TRUE(parsed.ok()) << parsed.error().text();
    return std::dynamic_pointer_cast<Block_v1>(parsed.value().first);
}

// Takes height and hash from the block as it stands, so it must be called after the block's last
// change and rehash; otherwise the text names another hash than the engine's refusal does.
std::string Prefix(const core::interfaces::Block& block) {
    return fmt::format("Warning: try insert append new block height:{}, hx:{} to chain, ", block.GetHeight(),
                       block.Hash().ToHex());
}

class InsertBlockTest : public ::testing::Test {
  protected:
    // The members are constructed before this body runs, but the chain is opened in SetUp, so it
    // opens under the reset settings.
    InsertBlockTest() {
        testing::ResetSettings();
        // The checks' texts show local time.
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    ~InsertBlockTest() override { testing::ResetSettings(); }

    void SetUp() override { ASSERT_FALSE(chain_.Open()); }

    // The chain returns just the blocks it adds, and they go to the end of blocks_. For the index
    // to stay height - 1, a test that appends a block itself must push it before calling this.
    // Blocks from height first_transfer on hold a transfer after the coinbase.
    void Build(uint64_t top, uint64_t first_transfer = 2) {
        auto built = chain_.Build(top, first_transfer);
        ASSERT_TRUE(built.ok()) << built.error().text();
        blocks_.insert(blocks_.end(), built->begin(), built->end());
    }
    BlockChain& engine() { return chain_.engine(); }
    // Reads the latest state and gives the balance as text such as ㄜ1:244, which Fin turns back
    // into an amount.
    std::string CoinsOf(const Bytes21& address) {
        return engine().State()->Balance(address).value()->Tevrin.ToFinString();
    }

    // Declared before chain_, which is built from its path. Destruction runs in reverse order, so
    // the chain is gone before the directory object is destroyed.
    testing::ScratchDir dir_;
    testing::EngineChain chain_{dir_ / "data"};
    std::vector<BlockPtr> blocks_;  // by height - 1
};

TEST_F(InsertBlockTest, FixtureChainFromCreatedBlocks) {
    const Bytes21 first_credit =
        core::account::CheckReadableAddress(core::genesis::kHeightOneCreditAddresses[0]).value();
    // Block 1 pays the first credited address: its credit is set first, then the reward adds to it.
    auto one = chain_.Append({}, first_credit);
    ASSERT_TRUE(one.ok()) << one.error().text();
    blocks_.push_back(*one);
    // The reward of ㄜ1:248 is ㄜ10,000:244, and the credit makes up the other ㄜ12:244. Were the
    // credit set after the reward, it would overwrite it and the balance would read ㄜ12:244.
    EXPECT_EQ(CoinsOf(first_credit), "ㄜ10,012:244");
    for (int i = 1; i < 3; ++i) {
        const Bytes21 other =
            core::account::CheckReadableAddress(core::genesis::kHeightOneCreditAddresses[i]).value();
        EXPECT_EQ(CoinsOf(other), "ㄜ1:244") << i;
    }
    Build(6, 3);  // block 1 paid no test account, so the first transfer is block 3's
    EXPECT_EQ(chain_.Height(), 6u);
    for (const auto& block : blocks_) {
        EXPECT_EQ(block->GetDifficulty(), difficulty::LowestDifficultyCompact) << block->GetHeight();
        // From height 3 on a block holds the coinbase and one transfer; blocks 1 and 2 hold the
        // coinbase alone.
        EXPECT_EQ(block->GetTransactionCount(), block->GetHeight() >= 3 ? 2u : 1u) << block->GetHeight();
    }

    // The next block's selection, in offered order: a stored transaction is rejected; one whose fee
    // finds its balance spent is rejected without a trace; one that spends what is left is taken, and
    // then nothing is left for the last.
    const auto& spender = TestAccount(2);
    const Amount held = Fin(CoinsOf(spender.Address));
    const Amount fee = Fin("ㄜ1:244");
    // Sends the whole balance, so the amount can be paid but the fee on top cannot. If the
    // half-done transfer left its mark, the balance would be gone and the next one, exact, would
    // fail too.
    auto all = testing::MakeTransfer(spender, TestAddress(7), held, fee, testing::kTestTimestamp);
    // Amount and fee add up to the balance: (held - fee) + fee = held, which leaves zero.
    auto exact =
        testing::MakeTransfer(spender, TestAddress(8), held.Sub(fee).value(), fee, testing::kTestTimestamp);
    auto small = testing::MakeTransfer(spender, TestAddress(9), fee, fee, testing::kTestTimestamp + 1);
    // Index 3 is block 4, and its transaction 1 is the transfer that follows the coinbase.
    const TransactionPtr stored = blocks_[3]->GetTransactions()[1];
    // The reward goes to another account than the spender's; otherwise the spender's balance could
    // not end at zero. Next creates the block without inserting it, which is done further down.
    auto created = chain_.Next({stored, all, exact, small}, TestAddress(0));
    ASSERT_TRUE(created.ok()) << created.error().text();
    ASSERT_EQ(created->block->GetTransactionCount(), 2u);
    EXPECT_EQ(created->block->GetTransactions()[1], exact);
    // The size counts the selected transfer and leaves the coinbase out.
    EXPECT_EQ(created->total_size, exact->Size());
    EXPECT_EQ(created->rejected, (std::vector<TransactionPtr>{stored, all, small}));
    EXPECT_FALSE(engine().InsertBlock(created->block, core::interfaces::kOriginMining));
    EXPECT_EQ(engine().State()->Balance(spender.Address).value()->Tevrin.GetValue(), 0);
}

// One row per check, in the insert's order: the good block with one field changed.
TEST_F(InsertBlockTest, EachCheckRefusesTheBlockThatFailsIt) {
    Build(3);
    // Block 4's difficulty field makes block 5's target harder; block 4 itself is judged by block 3's.
    auto four = chain_.Append({TransferAt(4)}, TestAddress(0), kQuarterCompact);
    ASSERT_TRUE(four.ok()) << four.error().text();
    const Bytes32 target = chain_.NextTarget().value();
    ASSERT_EQ(target.ToHex(), "40" + std::string(62, '0'));

    auto created = chain_.Next({TransferAt(5)}, TestAddress(1));
    ASSERT_TRUE(created.ok()) << created.error().text();
    const BlockPtr good = created->block;
    ASSERT_EQ(good->GetTimestamp(), chain_.Now()) << "a block dated this very second is accepted";
    // Block 4 is dated 03:26:44 and now is 03:26:45. A block must be later than its parent and not
    // later than now, so this one second is the whole range open to block 5, and the two timestamp
    // rows step just outside it on either side.
    const uint64_t now = chain_.Now();
    const auto& sender = TestAccount(0);  // mined blocks 4 and 8 of the rotation, holds coins

    // Makes a block with changed transactions pass the merkle and proof of work checks again, so
    // that the refusal comes from the check under test. The root is set first because the mined
    // hash covers it: setting it afterwards would undo the mining.
    auto refit = [&](Block_v1& b) {
        b.SetMrklRoot(core::blocks::CalculateMrklRoot(b.GetTransactions()));
        ASSERT_TRUE(testing::MineBlock(b, target));
    };
    // Swaps the transfer at index 1 and leaves the coinbase at index 0 in place.
    auto replace_transfer = [&](Block_v1& b, TransactionPtr trs) {
        b.Transactions[1] = std::move(trs);
        refit(b);
    };
    // Adds small transfers until the size first passes the limit. Signing comes last, as the
    // signature has to cover the finished list of actions. It adds bytes of its own, so the row
    // reads the size from the block instead of assuming a figure.
    auto big_transfer = [&] {
        auto trs = core::transactions::NewEmptyTransaction_2_Simple(sender.Address.View(), now).value();
        trs->SetFee(Fin("ㄜ1:244"));
        const Amount tiny = Fin("ㄜ1:240");
        while (trs->Size() <= SingleBlockMaxSize) {
            auto action = std::make_unique<core::actions::Action_1_SimpleToTransfer>();
            action->ToAddress = TestAddress(5);
            action->Amount = tiny;
            EXPECT_FALSE(trs->AppendAction(std::move(action)));
        }
        EXPECT_FALSE(trs->FillNeedSigns(testing::KeyMapFor({0}), {}));
        return trs;
    };

    // The want function gets the block after mutate has run, because many of the texts quote its
    // final hash or fields.
    struct Row {
        const char* check;
        std::function<void(Block_v1&)> mutate;
        std::function<std::string(const Block_v1&)> want;  // the whole error text
    };
    const std::string zero_hex(64, '0');
    // A row must pass the checks of the rows above it to reach its own. Changes to header fields
    // alone need no new proof of work, since those fields are checked before it. Rows that alter
    // what the merkle root covers call refit. A new check belongs at its place in the insert's
    // order.
    const std::vector<Row> rows = {
        {"height", [](Block_v1& b) { b.SetHeight(6); },
         [](const Block_v1& b) { return Prefix(b) + "Need block height 5 but got 6."; }},
        {"previous hash", [](Block_v1& b) { b.SetPrevHash(Bytes32()); },
         [&](const Block_v1& b) {
             return Prefix(b) + "Need block prev hash " + (*four)->Hash().ToHex() + " but got " + zero_hex +
                    ".";
         }},
        {"timestamp after now", [&](Block_v1& b) { b.SetTimestamp(now + 1); },
         [](const Block_v1& b) {
             return Prefix(b) +
                    "Block create timestamp cannot equal or more than now 02/04 03:26:45 but got 02/04 "
                    "03:26:46.";
         }},
        {"timestamp of the previous block", [&](Block_v1& b) { b.SetTimestamp(FixtureTime(4)); },
         [](const Block_v1& b) {
             // A timestamp equal to the previous block's is refused too: the time has to move on
             // by at least a second.
             return Prefix(b) +
                    "Block create timestamp cannot equal or less than prev 02/04 03:26:44 but got 02/04 "
                    "03:26:44.";
         }},
        {"transaction count", [](Block_v1& b) { b.SetTransactionCount(3); },
         [](const Block_v1& b) { return Prefix(b) + "Transaction count wrong, accept 2, but got 3."; }},
        {"merkle root", [](Block_v1& b) { b.SetMrklRoot(Bytes32()); },
         [](const Block_v1& b) {
             // The transactions are untouched, so the root computed from them here is the one the
             // engine asks for.
             return Prefix(b) + "Need block mkrl root " +
                    core::blocks::CalculateMrklRoot(b.Transactions).ToHex() + " but got " +
                    std::string(64, '0') + ".";
         }},
        {"no transactions",
         [](Block_v1& b) {
             // Count and root are made to agree with the empty list, so the count and merkle
             // checks pass and the missing transactions are what is reported.
             b.Transactions.clear();
             b.SetTransactionCount(0);
             b.SetMrklRoot(Bytes32());
         },
         [](const Block_v1& b) { return Prefix(b) + "Block not included any transactions."; }},
        {"coinbase not first",
         [&](Block_v1& b) {
             // The count stays 2 and refit computes the root for the new order, which leaves the
             // position of the coinbase as the one thing wrong.
             std::swap(b.Transactions[0], b.Transactions[1]);
             refit(b);
         },
         [](const Block_v1& b) { return Prefix(b) + "Not find coinbase tx in transactions at first."; }},
        {"coinbase reward",
         [&](Block_v1& b) {
             std::dynamic_pointer_cast<Transaction_0_Coinbase>(b.Transactions[0])->Reward = Fin("ㄜ2:248");
             refit(b);
         },
         [](const Block_v1& b) { return Prefix(b) + "Block coinbase reward need ㄜ1:248 got ㄜ2:248."; }},
        {"proof of work",
         [&](Block_v1& b) {
             // Looks for a nonce that misses the target. The first test sees the mined nonce,
             // which meets it, so the loop sets the next nonce and hashes again until a hash lies
             // above the target. With one hash in four meeting it, that takes a try or two.
             for (uint32_t nonce = b.GetNonce() + 1; b.HashFresh() <= target; ++nonce) b.SetNonce(nonce);
         },
         [&](const Block_v1& b) {
             return Prefix(b) + "Maximum accepted hash diffculty is " + target.ToHex() + " but got " +
                    b.Hash().ToHex() + ".";
         }},
        {"signature",
         [](Block_v1& b) {
             // Flips one bit of the signature without calling refit. The row expects the signature
             // error and not a merkle or proof of work one, so the signature must lie outside the
             // hashes that those checks use.
             std::dynamic_pointer_cast<Transaction_2_Simple>(b.Transactions[1])
                 ->Signs[0]
                 .Signature.bytes[9] ^= 1;
         },
         [&](const Block_v1&) { return "Address " + sender.AddressReadable + " verify signature fail."; }},
        {"transaction after now",
         [&](Block_v1& b) {
             // The block keeps its own time, now, and just the transfer is dated a second later,
             // so the block's timestamp check passes.
             replace_transfer(b, testing::MakeTransfer(sender, TestAddress(5), Fin("ㄜ1:244"),
                                                       Fin("ㄜ1:244"), now + 1));
         },
         [&](const Block_v1& b) {
             return Prefix(b) + fmt::format("Tx timestamps {} is not more than now {}.", now + 1, now);
         }},
        {"transaction stored", [&](Block_v1& b) { replace_transfer(b, blocks_[1]->GetTransactions()[1]); },
         [&](const Block_v1& b) {
             // This is the transfer of block 2, already on the chain.
             return Prefix(b) + "Tx " + blocks_[1]->GetTransactions()[1]->Hash().ToHex() + " is exist.";
         }},
        {"size", [&](Block_v1& b) { replace_transfer(b, big_transfer()); },
         [](const Block_v1& b) {
             // The reported size is that of the transfer alone; the coinbase is not counted.
             return Prefix(b) +
                    fmt::format("Txs total size {} is overflow max size 1000000.", b.Transactions[1]->Size());
         }},
        {"transfer beyond the balance",
         [&](Block_v1& b) {
             replace_transfer(b, testing::MakeTransfer(TestAccount(6), TestAddress(5), Fin("ㄜ1:244"),
                                                       Fin("ㄜ1:244"), now));
         },
         [&](const Block_v1&) {
             // The refusal comes from carrying out the transfer, so the text has no block prefix.
             // The balance is read from the chain at height 4, which the refused block leaves as
             // it was.
             return "address " + TestAccount(6).AddressReadable + " balance " +
                    CoinsOf(TestAccount(6).Address) + " not enough， need ㄜ1:244.";
         }},
    };
    ::testing::internal::CaptureStdout();  // the merkle row prints its warning
    for (const Row& row : rows) {
        // A fresh copy for every row keeps one row's change out of the next.
        auto block = CopyOf(good);
        row.mutate(*block);
        // Brings the block's hash up to date with the mutation, before the engine and the expected
        // text both use it.
        block->HashFresh();
        const core::sys::Error err = engine().InsertBlock(block, core::interfaces::kOriginMining);
        EXPECT_EQ(err.text(), row.want(*block)) << row.check;
        EXPECT_EQ(chain_.Height(), 4u) << row.check << ": a refused block changed the chain";
    }
    ::testing::internal::GetCapturedStdout();
    // The unchanged block goes in last. This shows that the rows failed through their changes
    // alone and that no refusal left anything behind that hinders a good block.
    EXPECT_FALSE(engine().InsertBlock(good, core::interfaces::kOriginMining));
    EXPECT_EQ(chain_.Height(), 5u);
}

// A refused merkle root is reported before any proof of work is asked for, so what it prints stays
// small whatever the size of the block.
TEST_F(InsertBlockTest, MerkleMismatchPrintsOnlyAShortPrefix) {
    Build(2);
    auto created = chain_.Next({}, TestAddress(0));
    ASSERT_TRUE(created.ok()) << created.error().text();
    auto block = CopyOf(created->block);
    const TransactionPtr transfer = TransferAt(3);
    // The coinbase and 500 copies make 501 transactions. The count is set to match so that its
    // check passes, while the root still belongs to the coinbase alone, so the merkle check
    // refuses the block.
    for (int i = 0; i < 500; ++i) block->Transactions.push_back(transfer);
    block->SetTransactionCount(static_cast<uint32_t>(block->Transactions.size()));
    block->HashFresh();
    ASSERT_GT(block->Size(), 50000u);

    ::testing::internal::CaptureStdout();
    const core::sys::Error err = engine().InsertBlock(block, core::interfaces::kOriginDiscover);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    ASSERT_NE(err.text().find("Need block mkrl root"), std::string::npos) << err.text();
    EXPECT_NE(printed.find(err.text()), std::string::npos);
    EXPECT_NE(printed.find("mkrl error block body hex"), std::string::npos);
    // The limit covers the error text and the start of the body hex together. A block of over
    // 50,000 bytes would take more than 100,000 hex digits in full.
    EXPECT_LT(printed.size(), 2000u) << "the whole block was printed";
}

// Records a mined diamond the way the diamond-create rule does, without that rule's proof: what is
// under test is the engine's part, the pending diamond reaching the store and the diamond feed.
class SmeltForTest final : public core::interfaces::Action {
  public:
    static constexpr uint16_t kTestKind = 60000;
    bool IsBurning90PersentTxFees() const override { return false; }
    uint16_t Kind() const override { return kTestKind; }
    // Reading the action back always fails, so a block holding it cannot go through CopyOf; the
    // test hands the engine the block object itself.
    core::sys::Result<uint32_t> Parse(core::sys::ByteView, uint32_t) override {
        return core::sys::Error("test action");
    }
    std::vector<Bytes21> RequestSignAddresses() const override { return {}; }
    core::sys::Result<core::sys::Bytes> Serialize() const override {
        core::sys::Bytes out;
        TEVRIN_TRY(SerializeTo(out));
        return out;
    }
    // Writes the kind with the high byte first: 60000 is 0xEA60, so the bytes are EA and 60. Size
    // must stay equal to the number of bytes written here.
    core::sys::Error SerializeTo(core::sys::Bytes& out) const override {
        out.push_back(kTestKind >> 8);
        out.push_back(kTestKind & 0xFF);
        return core::sys::Error();
    }
    void SetBelongTransaction(const core::interfaces::Transaction*) override {}
    uint32_t Size() const override { return 2; }
    // Sets the diamond's owner, then the latest diamond, then hands the record over as pending for
    // the store. The hash of the containing block is left unset here; the test expects the engine
    // to fill it in by the time the diamond is stored and announced.
    core::sys::Error WriteinChainState(core::interfaces::ChainStateOperation& state) override {
        core::stores::DiamondSmelt smelt;
        smelt.Diamond = core::fields::Bytes6(core::sys::AsBytes("WTYUIA"));
        smelt.Number = 1;
        smelt.ContainBlockHeight = state.GetPendingBlockHeight();
        smelt.MinerAddress = TestAddress(0);
        core::stores::Diamond owner;
        owner.Address = TestAddress(0);
        TEVRIN_TRY(state.DiamondSet(smelt.Diamond, owner));
        TEVRIN_TRY(state.SetLastestDiamond(smelt));
        return state.SetPendingSubmitStoreDiamond(smelt);
    }
};

TEST_F(InsertBlockTest, SyncBlocksRaiseNoBlockEventDiamondsAlwaysDo) {
    // The test inserts and receives on the same thread, so the channels need room for the events:
    // an insert that meets a full channel waits for a receiver.
    auto blocks = std::make_shared<core::sys::Channel<BlockPtr>>(8);
    auto diamonds = std::make_shared<core::sys::Channel<core::stores::DiamondSmelt>>(8);
    engine().SubscribeValidatedBlockOnInsert(blocks);
    engine().SubscribeDiamondOnCreate(diamonds);

    auto plain = testing::CoinbaseBlocksAfter(core::genesis::GetGenesisBlock(), 2, TestAddress(0));
    chain_.SetNow(FixtureTime(3));
    ASSERT_FALSE(engine().InsertBlock(plain[0], core::interfaces::kOriginSync));
    EXPECT_FALSE(blocks->TryReceive().has_value()) << "a sync block raised an event";
    ASSERT_FALSE(engine().InsertBlock(plain[1], core::interfaces::kOriginDiscover));
    // The event is there as soon as the insert returns. That is what lets the empty channel after
    // the sync insert count as proof that no event was raised.
    auto discovered = blocks->TryReceive();
    ASSERT_TRUE(discovered.has_value());
    EXPECT_EQ((*discovered)->Hash(), plain[1]->Hash());
    EXPECT_EQ((*discovered)->OriginMark(), "discover");

    auto smelt = core::transactions::NewEmptyTransaction_2_Simple(TestAccount(0).Address.View(),
                                                                  testing::kTestTimestamp)
                     .value();
    smelt->SetFee(Fin("ㄜ1:244"));
    ASSERT_FALSE(smelt->AppendAction(std::make_unique<SmeltForTest>()));
    ASSERT_FALSE(smelt->FillNeedSigns(testing::KeyMapFor({0}), {}));
    auto with_diamond = testing::MakeBlock(3, {testing::MakeCoinbase(TestAddress(1)), smelt},
                                           plain[1]->Hash(), FixtureTime(3));
    ASSERT_TRUE(testing::MineBlock(*with_diamond, chain_.NextTarget().value()));
    ASSERT_FALSE(engine().InsertBlock(with_diamond, core::interfaces::kOriginSync));
    EXPECT_FALSE(blocks->TryReceive().has_value());
    auto diamond = diamonds->TryReceive();
    ASSERT_TRUE(diamond.has_value()) << "the diamond of a sync block raised no event";
    EXPECT_EQ(diamond->Number.value, 1u);
    EXPECT_EQ(diamond->ContainBlockHash, with_diamond->Hash());
    auto stored = engine().State()->BlockStore()->ReadDiamond(diamond->Diamond);
    ASSERT_TRUE(stored.ok() && stored->has_value());
    EXPECT_EQ((*stored)->ContainBlockHash, with_diamond->Hash());
}

TEST_F(InsertBlockTest, SubscriberReadingTheStateSurvivesBackToBackInserts) {
    constexpr size_t kBlocks = 200;
    const auto blocks =
        testing::CoinbaseBlocksAfter(core::genesis::GetGenesisBlock(), kBlocks, TestAddress(0));
    chain_.SetNow(FixtureTime(kBlocks));
    // Room for a single event makes the inserts wait for the subscriber, who in turn asks the
    // engine for its state. If the engine delivered events while holding a lock that State needs,
    // each side would wait for the other.
    auto events = std::make_shared<core::sys::Channel<BlockPtr>>(1);
    engine().SubscribeValidatedBlockOnInsert(events);

    std::thread subscriber([&] {
        for (size_t i = 0; i < kBlocks; ++i) {
            auto block = events->Receive();
            if (!block) return;
            // Long enough for the next inserts to run into the full channel.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            auto latest = engine().State()->ReadLastestBlockHeadAndMeta();
            // A block's event must not arrive before the state shows the block. The state may be
            // further on, as inserts continue meanwhile, hence at least and not equal.
            EXPECT_TRUE(latest.ok() && (*latest)->GetHeight() >= (*block)->GetHeight());
        }
    });
    auto inserts = std::async(std::launch::async, [&] {
        for (const auto& block : blocks) {
            if (core::sys::Error err = engine().InsertBlock(block, core::interfaces::kOriginDiscover))
                return err;
        }
        return core::sys::Error();
    });
    // The wait is bounded so that a deadlock ends as a reported failure. Leaving the test normally
    // would not help, since the destructor of a future from std::async waits for its task.
    if (inserts.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "the inserts and the subscriber deadlocked";
        std::_Exit(EXIT_FAILURE);  // the stuck threads cannot be joined
    }
    EXPECT_FALSE(inserts.get());
    subscriber.join();
    EXPECT_EQ(chain_.Height(), kBlocks);
}

// A reader polling the state while blocks arrive back to back: every height it is shown is stored in the
// block store, and the balances and supply it reads belong to exactly that block.
TEST_F(InsertBlockTest, ReadersSeeABlockOnlyOnceStoredAndThenAllOfIt) {
    constexpr size_t kBlocks = 150;
    const auto blocks =
        testing::CoinbaseBlocksAfter(core::genesis::GetGenesisBlock(), kBlocks, TestAddress(0));
    chain_.SetNow(FixtureTime(kBlocks));
    // Entry 0 is zero and entry h adds the reward of block h to entry h - 1; with a reward of 1 a
    // block, entry 3 is 3, or ㄜ3:248. The blocks carry no transfers, so this sum is both the
    // miner's balance and the block reward part of the supply.
    std::vector<int64_t> rewards_up_to(kBlocks + 1, 0);  // coins paid to the miner by heights 1 to h
    for (size_t h = 1; h <= kBlocks; ++h)
        rewards_up_to[h] = rewards_up_to[h - 1] + coinbase::BlockCoinBaseRewardNumber(h);

    std::atomic<bool> done{false};
    size_t reads = 0;
    // A plain string, unlike done: the reader thread alone uses it until join, and the main thread
    // looks at it afterwards.
    std::string first_fault;
    std::thread reader([&] {
        while (!done.load() && first_fault.empty()) {
            // One state object serves all the reads of a round. Asking the engine again for each
            // figure could mix two heights and report a fault where there is none.
            const auto state = engine().State();
            const auto latest = state->ReadLastestBlockHeadAndMeta();
            const auto balance = state->Balance(TestAddress(0));
            const auto supply = state->ReadTotalSupply();
            if (!latest.ok() || !balance.ok() || !supply.ok()) {
                first_fault = "a read failed";
                break;
            }
            const uint64_t h = (*latest)->GetHeight();
            ++reads;
            // At height 0 the miner has been paid nothing, so there is no balance to look into;
            // the comparisons start with block 1.
            if (h == 0) continue;
            const auto stored = state->BlockStore()->ReadBlockHashByHeight(h);
            if (!stored.ok() || !stored->has_value() || **stored != (*latest)->Hash()) {
                first_fault = fmt::format("height {} is shown but its block is not stored", h);
            } else if ((*balance)->Tevrin.ToFinString() !=
                       core::fields::NewAmountByUnit248(rewards_up_to[h]).ToFinString()) {
                first_fault = fmt::format("height {} is shown with the balance {}", h,
                                          (*balance)->Tevrin.ToFinString());
            } else if (supply->Get(core::stores::TotalSupply::kBlockReward) != rewards_up_to[h]) {
                first_fault = fmt::format("height {} is shown with the supply of another height", h);
            }
        }
    });
    core::sys::Error inserted;
    for (const auto& block : blocks) {
        inserted = engine().InsertBlock(block, core::interfaces::kOriginDiscover);
        // A failed insert leaves the loop instead of the test, so that the reader is still told to
        // stop and joined. Destroying a std::thread that has not been joined ends the process.
        if (inserted) break;
    }
    done.store(true);
    reader.join();
    EXPECT_FALSE(inserted) << inserted.text();
    EXPECT_EQ(first_fault, "");
    // Without a completed round, the empty fault text would prove nothing.
    EXPECT_GT(reads, 0u);
    EXPECT_EQ(chain_.Height(), kBlocks);
}

}  // namespace
}  // namespace tevrin::mint::blockchain
