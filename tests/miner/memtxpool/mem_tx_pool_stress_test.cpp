// The pool under concurrent additions, replacements, removals, block and diamond events, copies,
// clean-ups and feed pauses; afterwards its groups, totals and order must still agree. Meant to be run
// under ThreadSanitizer too (longer there).
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "miner/memtxpool/mem_tx_pool.hpp"
#include "support/block_builder.hpp"
#include "support/pool_transactions.hpp"
#include "support/scripted_block_chain.hpp"

namespace tevrin::miner::memtxpool {
namespace {

using core::interfaces::TransactionPtr;
using testing::SignedDiamondCreate;
using testing::SignedTransfer;
using testing::TwoByteFee;

#if defined(__SANITIZE_THREAD__)
// Further rounds offer the same objects again: those removed meanwhile can return, and those still
// pooled are refused.
constexpr int kRounds = 3;
#else
constexpr int kRounds = 1;
#endif
constexpr int kAdders = 4;
constexpr int kPerAdder = 150;  // transactions, every fifth also raised
constexpr uint32_t kDiamondNumbers = 6;

TEST(MemTxPoolStressTest, ConcurrentUseKeepsThePoolConsistent) {
    testing::ScriptedBlockChain chain;
    // Funds account 0, the sender of most transfers, so that they can be applied when the clean-up
    // tests them.
    ASSERT_FALSE(
        chain.root->BalanceSet(testing::CachedAccount(0).Address,
                               core::stores::NewBalanceWithAmount(core::fields::NewAmountByUnit248(1000))));
    MemTxPoolConfig config;
    // Short enough for the periodic clean-up to fall between the other operations many times in a
    // run.
    config.cleanPeriod = std::chrono::milliseconds(2);
    config.automaticallyCleanInvalidTransactions = true;
    MemTxPool pool(config);
    pool.SetBlockChain(&chain);
    auto events = std::make_shared<core::sys::Channel<TransactionPtr>>(8);
    pool.SubscribeOnAddTxSuccess(events);
    pool.Start();

    // Per adder: originals, and raised copies (same hash, higher purity) of every fifth.
    std::vector<std::vector<TransactionPtr>> work(kAdders);
    std::vector<TransactionPtr> everything;
    for (int a = 0; a < kAdders; ++a) {
        for (int i = 0; i < kPerAdder; ++i) {
            // Every original has its own timestamp: adder 0 uses offsets 0 to 149, adder 1 starts
            // at 150. Without this, transfers of equal amount and sender from two adders would
            // share a hash.
            const uint64_t ts = testing::kTestTimestamp + a * kPerAdder + i;
            // Fees run from 1000 to at most 40999, so a raise by 20000 still fits 16 bits. For
            // adder 1 and i = 5 the fee is 25324 and the raised one 45324.
            const uint16_t fee = static_cast<uint16_t>(1000 + (i * 7919 + a * 104729) % 40000);
            // Account 1 has no balance: the clean-up defers its transfers.
            const int from = i % 9 == 0 ? 1 : 0;
            work[a].push_back(SignedTransfer(from, 2, 1 + i % 200, TwoByteFee(232, fee), ts));
            if (i % 5 == 0)
                work[a].push_back(SignedTransfer(from, 2, 1 + i % 200, TwoByteFee(232, fee + 20000), ts));
        }
        everything.insert(everything.end(), work[a].begin(), work[a].end());
    }
    std::vector<TransactionPtr> diamonds;
    // Twelve creations for each of the numbers 1 to 6, with fees rising from 2000 to 23300, so
    // later ones outbid earlier ones of the same number.
    for (uint32_t i = 0; i < kDiamondNumbers * 12; ++i) {
        diamonds.push_back(SignedDiamondCreate(0, i % kDiamondNumbers + 1, "WTUIAH", i,
                                               TwoByteFee(240, static_cast<uint16_t>(2000 + i * 300)),
                                               testing::kTestTimestamp));
    }
    everything.insert(everything.end(), diamonds.begin(), diamonds.end());

    std::atomic<bool> adding{true};
    std::atomic<size_t> disordered{0};
    std::vector<std::jthread> threads;
    std::jthread receiver([&] {
        while (events->Receive()) {
        }
    });
    // Declared after the receiver and therefore destroyed before it: the channel closes, Receive
    // returns nothing and the receiver's join can finish. In the other order the join would wait
    // forever.
    struct CloseAtExit {
        core::sys::Channel<TransactionPtr>& channel;
        ~CloseAtExit() { channel.Close(); }
    } close_events{*events};  // ends the receiver, also on an early return
    {
        std::vector<std::jthread> adders;
        for (int a = 0; a < kAdders; ++a) {
            // The adder's index is copied because the loop variable changes while the thread runs.
            adders.emplace_back([&, a] {
                for (int round = 0; round < kRounds; ++round) {
                    // Refusals are expected here, for example when a better copy is already
                    // pooled, so the result is ignored.
                    for (const auto& trs : work[a]) (void)pool.AddTx(trs);
                }
            });
        }
        adders.emplace_back([&] {
            for (int round = 0; round < kRounds; ++round) {
                for (const auto& trs : diamonds) (void)pool.AddTx(trs);
            }
        });
        threads.emplace_back([&] {  // removals and engine events
            // A generator for this thread alone, as it must not be shared without a lock; the
            // fixed seed repeats the choices, though not the interleaving.
            std::mt19937 rng(7);
            while (adding) {
                std::vector<TransactionPtr> some;
                for (int k = 0; k < 20; ++k) some.push_back(everything[rng() % everything.size()]);
                // The picks may repeat or name transactions that are not pooled, and removal has
                // to cope with both. Ten go at once; the other ten wait for a block event such as
                // the one published below.
                pool.RemoveTxs({some.begin(), some.begin() + 10});
                pool.RemoveTxsOnNextBlockArrive({some.begin() + 10, some.end()});
                std::vector<TransactionPtr> carried{testing::MakeCoinbase(testing::CachedAccount(0).Address)};
                carried.push_back(everything[rng() % everything.size()]);
                chain.PublishBlock(testing::MakeBlock(5, carried));
                if (rng() % 4 == 0) chain.PublishDiamond({});
                std::this_thread::yield();
            }
        });
        for (int c = 0; c < 2; ++c) {
            threads.emplace_back([&] {  // copies and lookups
                std::mt19937 rng(11);
                while (adding) {
                    const auto copy = pool.CopyTxsOrderByFeePurity(10, 2000, 2000000);
                    size_t first_simple = 0;
                    // Diamond creations may lead a copy, up to a fixed number, and are not ordered
                    // by purity against the transfers behind them, so they are skipped.
                    while (first_simple < copy.size() && first_simple < kMaxDiamondTxsPerCopy &&
                           !copy[first_simple]->GetActions().empty() &&
                           copy[first_simple]->GetActions()[0]->Kind() == 4) {
                        ++first_simple;
                    }
                    // Starts one past the first transfer so that the last creation is not compared
                    // with it. With two creations skipped, the first pair compared is at positions
                    // 2 and 3; an empty copy compares nothing.
                    for (size_t i = first_simple + 1; i < copy.size(); ++i) {
                        if (copy[i - 1]->FeePurity() < copy[i]->FeePurity()) disordered += 1;
                    }
                    (void)pool.GetDiamondCreateTxs(3);
                    (void)pool.CheckTxExistByHash(everything[rng() % everything.size()]->Hash());
                    (void)pool.TxTotalSize();
                }
            });
        }
        threads.emplace_back([&] {  // feed pauses and explicit clean-ups
            while (adding) {
                pool.PauseEventSubscribe();
                pool.DoCleanInvalidTransactions();
                // The loop tests its flag only at the top, so each pause is followed by a renewal
                // and the feeds are running again when the markers are sent.
                pool.RenewalEventSubscribe();
            }
        });
        // The adders end first; the flag then releases the other loops, which keep disturbing the
        // pool for as long as anything is being added.
        for (auto& t : adders) t.join();
        adding = false;
    }
    for (auto& t : threads) t.join();
    // Each feed has one task in the pool that takes its events in order: once a marker sent last has
    // had its effect, every earlier event has too.
    const TransactionPtr marker = SignedTransfer(0, 3, 1, TwoByteFee(232, 300), testing::kTestTimestamp);
    // A number of its own, one above those used before, so that it does not compete with the
    // earlier creations for a place.
    const TransactionPtr diamond_marker = SignedDiamondCreate(0, kDiamondNumbers + 1, "WTUIAH", 0,
                                                              TwoByteFee(240, 9000), testing::kTestTimestamp);
    // Both markers must really be pooled, or their absence below would prove nothing.
    ASSERT_FALSE(pool.AddTx(marker));
    ASSERT_FALSE(pool.AddTx(diamond_marker));
    chain.PublishBlock(
        testing::MakeBlock(6, {testing::MakeCoinbase(testing::CachedAccount(0).Address), marker}));
    chain.PublishDiamond({});
    // Waits about five seconds at most for both feeds; the checks after it tell success from a
    // timeout.
    for (int i = 0; i < 1000 && (pool.CheckTxExistByHash(marker->Hash()) ||
                                 pool.CheckTxExistByHash(diamond_marker->Hash()));
         ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(pool.CheckTxExistByHash(marker->Hash()), nullptr);
    ASSERT_EQ(pool.CheckTxExistByHash(diamond_marker->Hash()), nullptr);

    EXPECT_EQ(disordered.load(), 0u);
    // No block follows the marker's, and the clean-up only schedules removals for the next block,
    // so the pool stands still while these separate reads are compared.
    const auto simple = pool.CopyTxsOrderByFeePurity(0, 0, 0);
    uint64_t size = 0;
    std::set<core::fields::Bytes32> hashes;
    for (size_t i = 0; i < simple.size(); ++i) {
        size += simple[i]->Size();
        hashes.insert(simple[i]->Hash());
        // The very same object must come back, so a raise cannot have left the old copy in one
        // index and the new one in another.
        EXPECT_EQ(pool.CheckTxExistByHash(simple[i]->Hash()), simple[i]);
        if (i > 0) {
            EXPECT_GE(simple[i - 1]->FeePurity(), simple[i]->FeePurity());
        }
    }
    // A set drops repeated hashes, so equal sizes mean that no transaction is listed twice.
    EXPECT_EQ(hashes.size(), simple.size());
    EXPECT_EQ(pool.TxTotalCount(), simple.size());
    EXPECT_EQ(pool.TxTotalSize(), size);
    std::map<uint32_t, size_t> per_number;
    for (const auto& d : pool.GetDiamondCreateTxs(0)) {
        // The cast relies on the first action of each listed transaction being a diamond creation.
        per_number[static_cast<const core::actions::Action_4_DiamondCreate&>(*d->GetActions()[0])
                       .Number.value] += 1;
    }
    for (const auto& [number, n] : per_number) EXPECT_LE(n, kMaxDiamondCandidatesPerNumber) << number;

    // Everything out again: the totals come back to zero exactly.
    pool.RemoveTxs(everything);
    EXPECT_EQ(pool.TxTotalCount(), 0u);
    EXPECT_EQ(pool.TxTotalSize(), 0u);
    EXPECT_TRUE(pool.CopyTxsOrderByFeePurity(5, 0, 0).empty());
}

}  // namespace
}  // namespace tevrin::miner::memtxpool
