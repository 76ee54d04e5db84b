// The transaction pool against a scripted engine: insertion order and refusals, replacement, the diamond
// checks and their bound, block-template copies, the events that remove transactions, the clean-up and
// the transaction-added feed.
#include "miner/memtxpool/mem_tx_pool.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/blocks/block_v1.hpp"
#include "core/stores/balance.hpp"
#include "support/block_builder.hpp"
#include "support/eventually.hpp"
#include "support/ledger_test.hpp"
#include "support/padded_transaction.hpp"
#include "support/pool_transactions.hpp"
#include "support/scripted_block_chain.hpp"

namespace tevrin::miner::memtxpool {
namespace {

using core::interfaces::TransactionPtr;
using core::sys::Error;
using testing::CachedAccount;
using testing::PaddedTransaction;
using testing::SignedDiamondCreate;
using testing::SignedTransfer;
using testing::TwoByteFee;

// The default transaction timestamp lies 1000 seconds before this, so ordinary transactions pass
// the date check, and one dated kNow + 1 is the nearest value that fails it.
constexpr uint64_t kNow = testing::kTestTimestamp + 1000;  // Unix seconds, the pool's clock in these tests
constexpr uint8_t kPurityUnit = 232;                       // a fee numeral at this unit is purity × size/8

// Size units (size / 8) of every transfer these tests make: one-byte amounts, two-byte fees.
uint32_t TransferSizeUnits() {
    // Measured once on a probe transfer and reused. This holds while each transfer encodes to the
    // same number of bytes, so amounts must stay within one byte and fee numerals within two; 256
    // is the smallest numeral that needs two.
    static const uint32_t units = SignedTransfer(0, 1, 1, TwoByteFee(kPurityUnit, 256), kNow)->Size() / 8;
    return units;
}

// Transfer `id` (its hash without fee) with a fee of exactly `purity`, plus `bump` smaller steps that
// raise the fee but not the purity.
TransactionPtr Transfer(int id, uint64_t purity, uint16_t bump = 0,
                        uint64_t timestamp = testing::kTestTimestamp) {
    // Purity is an integer division by the size units, so the remainder must stay below the
    // divisor. With u units, purity 100 and bump 5 the numeral is 100 * u + 5, which divides back
    // to 100; a bump of u would give 101.
    EXPECT_LT(bump, TransferSizeUnits());
    // The numeral has to fit 16 bits. A larger product would be cut by the cast, and the purity
    // check that follows would then fail.
    auto trs = SignedTransfer(
        0, 1, id, TwoByteFee(kPurityUnit, static_cast<uint16_t>(purity * TransferSizeUnits() + bump)),
        timestamp);
    EXPECT_EQ(trs->FeePurity(), purity);
    return trs;
}

// These hashes leave the fee out, so a transaction and its replacement look the same here. Tests
// that must tell them apart compare the pointers as well.
std::vector<core::fields::Bytes32> Hashes(const std::vector<TransactionPtr>& txs) {
    std::vector<core::fields::Bytes32> out;
    for (const auto& t : txs) out.push_back(t->Hash());
    return out;
}

using testing::Eventually;

// The chain and the event channel live in the fixture, while the pools are locals of the test
// bodies. A pool is therefore destroyed before the chain whose raw pointer it was given.
class MemTxPoolTest : public testing::LedgerTest {
  protected:
    // Wires a pool up completely before the first AddTx but does not start it: tests that rely on
    // published blocks or diamonds call Start themselves. The clock in the passed config is
    // overwritten, so a test cannot choose its own.
    std::unique_ptr<MemTxPool> NewPool(MemTxPoolConfig config = {}) {
        config.now = [] { return static_cast<int64_t>(kNow); };
        auto pool = std::make_unique<MemTxPool>(std::move(config));
        pool->SetBlockChain(&chain);
        pool->SubscribeOnAddTxSuccess(events);
        return pool;
    }

    // All pooled simple transactions in order.
    static std::vector<TransactionPtr> All(MemTxPool& pool) { return pool.CopyTxsOrderByFeePurity(0, 0, 0); }

    // Counts by consuming, so a second call right after the first returns 0. TryReceive yields an
    // empty result on an empty channel, which ends the loop.
    size_t DrainEvents() {
        size_t n = 0;
        while (events->TryReceive()) ++n;
        return n;
    }

    // Writes straight into the root state, replacing the account's balance. A failed assertion
    // leaves this helper only; a calling test body would carry on.
    void Fund(int account, int64_t coins) {
        ASSERT_FALSE(chain.root->BalanceSet(
            CachedAccount(account).Address,
            core::stores::NewBalanceWithAmount(core::fields::NewAmountByUnit248(coins))));
    }

    // Its counters and hooks last for the whole test, so counts add up over each pool that a test
    // creates.
    testing::ScriptedBlockChain chain;
    // The capacity is far above the number of transactions a test adds, so a feed that is read
    // only at the end of a test still holds every announcement.
    std::shared_ptr<core::sys::Channel<TransactionPtr>> events =
        std::make_shared<core::sys::Channel<TransactionPtr>>(100000);
};

// Runs each case on a new pool and keeps a small model beside it: sizes by hash, accepted steps
// and first-time hashes. Order, object identity, totals, events and printed lines are then
// compared with that model.
TEST_F(MemTxPoolTest, InsertionOrderAndRefusals) {
    const std::string exists = "already exist tx {hash} and fee purity more than or equal the new one.";
    const std::string future = "tx timestamp cannot more than now.";
    struct Step {
        std::string label;
        int id;  // transactions with one id share their hash without fee
        uint64_t purity;
        uint16_t bump = 0;
        std::string error = {};  // "{hash}" stands for the hash in hexadecimal
        uint64_t timestamp = testing::kTestTimestamp;
        // Must be at least the real wire size when set, since the padding is the unsigned
        // difference between the two.
        uint32_t reported_size = 0;  // bytes the transaction claims instead of its wire size; 0: its own
    };
    struct Case {
        std::string name;
        std::vector<Step> steps;
        std::vector<std::string> order;  // labels, head first
        // Zero sets no limit on the count; the cases that leave it at zero pool up to five
        // transactions.
        uint64_t maxcount = 0;
        uint64_t maxsize = kDefaultMaxSize;
    };
    const uint32_t one = Transfer(99, 100)->Size();  // bytes: the wire size of every transfer here
    // A newcomer is compared with the last item of an equal-purity run only. With b and c both at
    // bump 1, e at bump 2 lands between them, although its fee beats both. In the size case, a and
    // b together claim 52428800 - 1 bytes, so one more transfer overflows. Both limits are tested
    // before a replaced transaction is taken out, which is why a2 and b2 are refused too.
    const std::vector<Case> cases = {
        {"first item is head and tail", {{"a", 1, 100}}, {"a"}},
        {"equal to the tail goes behind it whatever its fee", {{"a", 1, 100}, {"b", 2, 100, 5}}, {"a", "b"}},
        {"sorted by purity",
         {{"a", 1, 100}, {"b", 2, 50}, {"c", 3, 200}, {"d", 4, 75}},
         {"c", "a", "d", "b"}},
        {"head purity and higher fee, head alone in its purity, becomes head",
         {{"a", 1, 200}, {"b", 2, 100}, {"c", 3, 200, 3}},
         {"c", "a", "b"}},
        {"head purity and equal fee goes behind the head",
         {{"a", 1, 200, 3}, {"b", 2, 100}, {"c", 3, 200, 3}},
         {"a", "c", "b"}},
        {"equal run in the middle, higher fee: in front of the run's last item",
         {{"a", 1, 300}, {"b", 2, 200, 1}, {"c", 3, 200, 1}, {"d", 4, 100}, {"e", 5, 200, 2}},
         {"a", "b", "e", "c", "d"}},
        {"equal run in the middle, equal fee: behind the run's last item",
         {{"a", 1, 300}, {"b", 2, 200, 1}, {"c", 3, 200, 1}, {"d", 4, 100}, {"e", 5, 200, 1}},
         {"a", "b", "c", "e", "d"}},
        {"a higher purity replaces the pooled transaction",
         {{"a", 1, 100}, {"b", 2, 200}, {"a2", 1, 300}},
         {"a2", "b"}},
        {"same hash, same purity and higher fee is refused",
         {{"a", 1, 100}, {"a2", 1, 100, 5, exists}},
         {"a"}},
        {"same hash and lower purity is refused", {{"a", 1, 200}, {"a2", 1, 100, 0, exists}}, {"a"}},
        {"dated one second ahead is refused, dated now is taken",
         {{"a", 1, 100, 0, future, kNow + 1}, {"b", 2, 100, 0, "", kNow}},
         {"b"}},
        {"count limit, also for a replacement",
         {{"a", 1, 100},
          {"b", 2, 200},
          {"c", 3, 300, 0, "Tx pool max count 2 and too mach."},
          {"a2", 1, 400, 0, "Tx pool max count 2 and too mach."}},
         {"b", "a"},
         2},
        {"built-in size limit, also for a replacement",
         {{"a", 1, 100, 0, "", testing::kTestTimestamp, static_cast<uint32_t>(kDefaultMaxSize) - one - 1},
          {"b", 2, 200, 0, "", testing::kTestTimestamp, 0},
          {"c", 3, 300, 0, "Tx pool max size 52428800 and overflow size."},
          {"b2", 2, 400, 0, "Tx pool max size 52428800 and overflow size."}},
         {"b", "a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemTxPoolConfig config;
        config.maxcount = c.maxcount;
        config.maxsize = c.maxsize;
        auto pool = NewPool(config);
        // The channel is shared by the pools of all cases, so leftovers from an earlier one would
        // be counted here.
        DrainEvents();
        std::map<std::string, TransactionPtr> made;
        // Keyed by the hash without fee, so a replacement overwrites the old size instead of
        // adding to it, as the pool's own total must do.
        std::map<core::fields::Bytes32, uint32_t> pooled_sizes;
        size_t accepted = 0;
        size_t new_hashes = 0;
        ::testing::internal::CaptureStdout();
        for (const auto& s : c.steps) {
            TransactionPtr trs = Transfer(s.id, s.purity, s.bump, s.timestamp);
            // Wraps the transfer so that it reports a size near the 50 MB limit without being
            // built that large. Fee and purity were already checked on the unwrapped transfer.
            if (s.reported_size)
                trs = std::make_shared<PaddedTransaction>(trs, s.reported_size - trs->Size());
            // Stored after the wrapping, because the identity check below needs the very object
            // handed to the pool.
            made[s.label] = trs;
            std::string want = s.error;
            // The expected text depends on a hash known only once the transaction is made; 6 is
            // the length of the placeholder.
            if (auto at = want.find("{hash}"); at != std::string::npos)
                want.replace(at, 6, trs->Hash().ToHex());
            Error err = pool->AddTx(trs);
            EXPECT_EQ(err.text(), want) << s.label;
            if (!err) {
                ++accepted;
                // Has to look the hash up before the next line stores it, or each new transaction
                // would count as already known.
                new_hashes += pooled_sizes.contains(trs->Hash()) ? 0 : 1;
                pooled_sizes[trs->Hash()] = trs->Size();
            }
        }
        const std::string out = ::testing::internal::GetCapturedStdout();
        std::vector<core::fields::Bytes32> want_order;
        // A label may name a refused step's twin: a and a2 have the same hash, so this comparison
        // proves the position and the pointer comparison after it proves which of the two is
        // pooled.
        for (const auto& l : c.order) want_order.push_back(made.at(l)->Hash());
        const auto got = All(*pool);
        EXPECT_EQ(Hashes(got), want_order);
        // The pooled object is the one of the listed step, not an older one with its hash.
        for (size_t i = 0; i < got.size() && i < c.order.size(); ++i) EXPECT_EQ(got[i], made.at(c.order[i]));
        uint64_t size = 0;
        for (const auto& [hash, bytes] : pooled_sizes) size += bytes;
        EXPECT_EQ(pool->TxTotalCount(), c.order.size());
        EXPECT_EQ(pool->TxTotalSize(), size);
        EXPECT_EQ(DrainEvents(), accepted) << "every accepted transaction is announced, replacements too";
        size_t lines = 0;
        for (size_t at = out.find("memtxpool add tx: "); at != std::string::npos;
             at = out.find("memtxpool add tx: ", at + 1)) {
            ++lines;
        }
        EXPECT_EQ(lines, new_hashes) << "a replacement prints no line";
        // Both counters run on through the cases, so equality here covers each validation made so
        // far in this test.
        EXPECT_EQ(chain.in_pool_layers.load(), chain.transaction_validations.load());
    }
}

// Two refusals that never reach the engine: a pool without a chain, and a coinbase. The coinbase
// check accepts whatever error text comes back.
TEST_F(MemTxPoolTest, RefusedBeforeAnyCheck) {
    MemTxPool unwired;
    EXPECT_EQ(unwired.AddTx(Transfer(1, 100)).text(), "[MemTxPool] blockchain is not be set.");
    auto pool = NewPool();
    EXPECT_TRUE(pool->AddTx(testing::MakeCoinbase(CachedAccount(0).Address)).failed());
    EXPECT_EQ(chain.transaction_validations.load(), 0u);
    EXPECT_EQ(pool->TxTotalCount(), 0u);
}

// The engine's text must come out unchanged, and a refused transaction must leave neither a pool
// entry nor an event.
TEST_F(MemTxPoolTest, EngineRefusalPassesThrough) {
    auto pool = NewPool();
    chain.validate_transaction = [](const TransactionPtr&, core::interfaces::ChainState&) {
        return Error("balance not enough");
    };
    EXPECT_EQ(pool->AddTx(Transfer(1, 100)).text(), "balance not enough");
    EXPECT_TRUE(All(*pool).empty());
    EXPECT_EQ(DrainEvents(), 0u);
}

// A copy with a higher fee that the engine refuses must not cost the pool the transaction it has.
TEST_F(MemTxPoolTest, RefusedReplacementKeepsTheOriginal) {
    auto pool = NewPool();
    const TransactionPtr original = Transfer(1, 100);
    const TransactionPtr other = Transfer(2, 50);
    ASSERT_FALSE(pool->AddTx(original));
    ASSERT_FALSE(pool->AddTx(other));
    const TransactionPtr raised = Transfer(1, 300);
    // Compares pointers, since original and raised share one hash. The hook is installed after the
    // first two adds, so those went through the default validation.
    chain.validate_transaction = [&](const TransactionPtr& trs, core::interfaces::ChainState&) {
        return trs == raised ? Error("tx verify signature error") : Error();
    };
    EXPECT_EQ(pool->AddTx(raised).text(), "tx verify signature error");
    // The lookup uses the shared hash, so getting the original pointer back shows that the refused
    // copy did not take its place.
    EXPECT_EQ(pool->CheckTxExistByHash(original->Hash()), original);
    EXPECT_EQ(All(*pool), (std::vector<TransactionPtr>{original, other}));
    EXPECT_EQ(pool->TxTotalCount(), 2u);
    EXPECT_EQ(pool->TxTotalSize(), original->Size() + other->Size());
}

class DiamondPoolTest : public MemTxPoolTest {
  protected:
    // Account 2 is left without a balance on purpose; the check for an unfunded fee address
    // depends on it.
    void SetUp() override {
        Fund(0, 100);
        Fund(1, 100);
    }
    // Fee purity of a diamond transaction is numeral × 10^8 / size units: 1000 and above pass the minimum.
    static core::fields::Amount Fee(uint16_t numeral) { return TwoByteFee(240, numeral); }
    // The nonce tells candidates of one number and account apart. Repeating account, number, nonce
    // and timestamp with another fee gives the same hash, which makes a replacement.
    static TransactionPtr Diamond(uint32_t number, uint32_t nonce, uint16_t fee = 20000, int from = 0) {
        return SignedDiamondCreate(from, number, "WTUIAH", nonce, Fee(fee), testing::kTestTimestamp);
    }
};

// Each transaction fails at one check and is otherwise good enough to reach it, so the exact error
// texts show which check stopped it.
TEST_F(DiamondPoolTest, DiamondChecksInOrder) {
    const TransactionPtr stored = Diamond(1, 1);
    chain.store.PutTransactionBytes(stored->Hash(), 3, *stored->Serialize());
    const TransactionPtr cheap = Diamond(1, 2, 256);  // purity far below the minimum
    auto badly_signed = Diamond(1, 3);
    // The new numeral is still above the minimum and account 0 can pay it, which leaves the
    // signature as the reason for refusal.
    badly_signed->SetFee(Fee(30000));  // signed for the old fee
    const TransactionPtr unfunded = Diamond(1, 4, 20000, 2);
    const TransactionPtr refused_by_engine = Diamond(1, 5);
    const TransactionPtr good = Diamond(1, 6);
    // Picks out one transaction by the address of its first action, because the hook sees the
    // action and not the transaction around it.
    chain.validate_diamond = [&](const core::interfaces::Action& action) {
        return &action == refused_by_engine->GetActions()[0].get() ? Error("Diamond number error.") : Error();
    };
    // The error text carries the 21 address bytes raw. The length is passed explicitly because a
    // zero byte would otherwise end the string early.
    const std::string raw_address(reinterpret_cast<const char*>(CachedAccount(2).Address.bytes.data()), 21);
    struct Case {
        TransactionPtr trs;
        std::string error;
    };
    const std::vector<Case> cases = {
        {stored, "diamond create tx " + stored->Hash().ToHex() + " is exist in blockchain."},
        {cheap,
         "diamond create tx " + cheap->Hash().ToHex() + " handling fee is too low for miners to accept."},
        {badly_signed, "diamond create tx " + badly_signed->Hash().ToHex() + " verify signature error"},
        {unfunded, "diamond create tx fee address " + raw_address + " balance need not less than " +
                       unfunded->GetFee().ToFinString() + " but got ㄜ0:0."},
        {refused_by_engine, "Diamond number error."},
        {good, ""},
    };
    auto pool = NewPool();
    ::testing::internal::CaptureStdout();
    // One pool takes the cases in turn, so the single line in the captured output also shows that
    // the five refusals print nothing.
    for (const auto& c : cases) EXPECT_EQ(pool->AddTx(c.trs).text(), c.error);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "memtxpool add diamond create tx: " + good->Hash().ToHex() + " , diamond: 1 WTUIAH\n");
    EXPECT_EQ(pool->GetDiamondCreateTxs(0), std::vector<TransactionPtr>{good});
    EXPECT_EQ(pool->CheckTxExistByHash(good->Hash()), good);
    EXPECT_EQ(pool->TxTotalCount(), 0u) << "the totals count the simple group only";
    // Diamond transactions go through the engine's diamond hook and leave the ordinary validation
    // counter untouched.
    EXPECT_EQ(chain.transaction_validations.load(), 0u);
}

// The fees are added as 20000, 40000, 30000, so the expected order differs from the order of
// arrival.
TEST_F(DiamondPoolTest, SummaryNamesTheFirstDiamondsInFeeOrderBesideTheSimpleTotals) {
    auto pool = NewPool();
    ASSERT_FALSE(pool->AddTx(SignedDiamondCreate(0, 1, "WTUIAH", 1, Fee(20000), testing::kTestTimestamp)));
    ASSERT_FALSE(pool->AddTx(SignedDiamondCreate(0, 1, "HXUKWA", 2, Fee(40000), testing::kTestTimestamp)));
    ASSERT_FALSE(pool->AddTx(SignedDiamondCreate(1, 1, "SXEWYZ", 3, Fee(30000), testing::kTestTimestamp)));
    const TransactionPtr simple = Transfer(1, 100);
    ASSERT_FALSE(pool->AddTx(simple));

    const MemTxPool::Summary all = pool->Summarize(200);
    EXPECT_EQ(all.count, 1u);
    EXPECT_EQ(all.size, simple->Size());
    EXPECT_EQ(all.diamonds, (std::vector<std::string>{"HXUKWA", "SXEWYZ", "WTUIAH"}));
    EXPECT_EQ(pool->Summarize(2).diamonds, (std::vector<std::string>{"HXUKWA", "SXEWYZ"}));
    // Zero asks for no names here, unlike the limits of CopyTxsOrderByFeePurity, where zero lifts
    // the limit.
    EXPECT_TRUE(pool->Summarize(0).diamonds.empty());
}

// The four versions differ only in their fee, so they share a hash and each later one is treated
// as a replacement. After each refusal the pooled pointer must still be the original.
TEST_F(DiamondPoolTest, DiamondReplacement) {
    auto pool = NewPool();
    const TransactionPtr original =
        SignedDiamondCreate(0, 1, "WTUIAH", 1, Fee(20000), testing::kTestTimestamp);
    ASSERT_FALSE(pool->AddTx(original));

    // A fee above the balance is refused before anything else is looked at.
    ASSERT_FALSE(chain.root->BalanceSet(
        CachedAccount(0).Address, core::stores::NewBalanceWithAmount(core::fields::NewAmountByUnit248(1))));
    const auto costly =
        SignedDiamondCreate(0, 1, "WTUIAH", 1, core::fields::NewAmountByUnit248(2), testing::kTestTimestamp);
    const std::string raw_address(reinterpret_cast<const char*>(CachedAccount(0).Address.bytes.data()), 21);
    EXPECT_EQ(pool->AddTx(costly).text(),
              "fee address balance " + raw_address + " need not less than ㄜ2:248 but got ㄜ1:248.");
    EXPECT_EQ(pool->GetDiamondCreateTxs(0), std::vector<TransactionPtr>{original});

    // A raised fee whose signature no longer fits leaves the original in place.
    auto unsigned_raise = SignedDiamondCreate(0, 1, "WTUIAH", 1, Fee(20000), testing::kTestTimestamp);
    unsigned_raise->SetFee(Fee(40000));
    EXPECT_EQ(pool->AddTx(unsigned_raise).text(),
              "diamond create tx " + original->Hash().ToHex() + " verify signature error");
    EXPECT_EQ(pool->GetDiamondCreateTxs(0), std::vector<TransactionPtr>{original});

    // The balance is still 1 coin at unit 248, which is 100,000,000 at unit 240, so a fee of 40000
    // at unit 240 is covered.
    const TransactionPtr raised = SignedDiamondCreate(0, 1, "WTUIAH", 1, Fee(40000), testing::kTestTimestamp);
    EXPECT_FALSE(pool->AddTx(raised));
    EXPECT_EQ(pool->GetDiamondCreateTxs(0), std::vector<TransactionPtr>{raised});
}

TEST_F(DiamondPoolTest, CandidatesPerDiamondNumberAreBounded) {
    auto pool = NewPool();
    std::vector<TransactionPtr> first;
    for (uint32_t nonce = 0; nonce < kMaxDiamondCandidatesPerNumber; ++nonce) {
        first.push_back(Diamond(7, nonce, static_cast<uint16_t>(20000 + nonce)));
        ASSERT_FALSE(pool->AddTx(first.back()));
    }
    // It offers the highest fee by far and is still refused: a full number does not push out a
    // cheaper candidate.
    const TransactionPtr one_more = Diamond(7, 100, 60000);
    EXPECT_EQ(pool->AddTx(one_more).text(),
              "diamond create tx " + one_more->Hash().ToHex() +
                  " refused: the pool already holds 8 candidates of diamond number 7.");
    // Nine transactions were offered by now and eight were validated.
    EXPECT_EQ(chain.diamond_validations.load(), kMaxDiamondCandidatesPerNumber)
        << "refused before validation";
    // Other numbers and replacements of pooled candidates keep their way in.
    EXPECT_FALSE(pool->AddTx(Diamond(8, 0)));
    // Nonce 0 repeats the first candidate with a higher fee, so it takes that one's place and
    // number 7 stays at eight. With the one for number 8 the group then holds nine.
    EXPECT_FALSE(pool->AddTx(SignedDiamondCreate(0, 7, "WTUIAH", 0, Fee(50000), testing::kTestTimestamp)));
    EXPECT_EQ(pool->GetDiamondCreateTxs(0).size(), kMaxDiamondCandidatesPerNumber + 1);
    // A new diamond on the chain empties the group, and the number has room again.
    pool->Start();
    chain.PublishDiamond({});
    // The group is emptied some time after the event is published, hence the wait before the
    // retry.
    ASSERT_TRUE(Eventually([&] { return pool->GetDiamondCreateTxs(0).empty(); }));
    EXPECT_FALSE(pool->AddTx(one_more));
}

TEST_F(DiamondPoolTest, CopiesForTheNextBlock) {
    auto pool = NewPool();
    // 101 diamond transactions of falling purity, 8 per number.
    std::vector<TransactionPtr> diamonds;
    // Index i gives number i / 8 + 1, so 0 to 7 share number 1 and 100 falls to number 13; no
    // number exceeds the bound of eight. Fees fall from 60000 to 50000, which keeps insertion
    // order equal to fee order.
    for (uint32_t i = 0; i < 101; ++i) {
        diamonds.push_back(
            Diamond(i / 8 + 1, i, static_cast<uint16_t>(60000 - 100 * i), static_cast<int>(i % 2)));
        ASSERT_FALSE(pool->AddTx(diamonds.back()));
    }
    // The block copy takes at most 100 diamond transactions, so the last and cheapest of the 101
    // is left out.
    const std::vector<TransactionPtr> top100(diamonds.begin(), diamonds.begin() + 100);
    uint32_t diamond_bytes = 0;
    for (const auto& d : top100) diamond_bytes += d->Size();
    // Guards the cases at height 10: with the diamonds this small, s1 and s2 still fit under
    // 2,000,000 bytes while the padded s3 does not.
    ASSERT_LT(diamond_bytes, 100000u);

    // s3 brings the simple group to exactly 2,000,000 bytes; s4 would fit after s1 and s2 but comes last.
    const TransactionPtr s1 = Transfer(1, 400);
    const TransactionPtr s2 = Transfer(2, 300);
    const TransactionPtr s3_inner = Transfer(3, 200);
    // The padding is what remains of 2,000,000 bytes after the three real sizes, so a total equal
    // to the limit is tested and must still be accepted.
    const TransactionPtr s3 =
        std::make_shared<PaddedTransaction>(s3_inner, 2000000 - s1->Size() - s2->Size() - s3_inner->Size());
    const TransactionPtr s4 = Transfer(4, 100);
    for (const auto& t : {s1, s2, s3, s4}) ASSERT_FALSE(pool->AddTx(t));

    auto with_diamonds = [&](std::vector<TransactionPtr> simple) {
        std::vector<TransactionPtr> out = top100;
        out.insert(out.end(), simple.begin(), simple.end());
        return out;
    };
    struct Case {
        uint64_t height;
        uint32_t maxcount;
        uint32_t maxsize;
        std::vector<TransactionPtr> want;
    };
    // Heights 5 and 10 bring the diamonds in front, while 0 and 7 leave them out. The diamonds use
    // up the limits first: with a count of 101, the 100 of them leave room for s1 alone. The
    // limits cut simple transactions, never diamonds, so 1000 bytes still yields all 100. A zero
    // limit does not apply, as height 7 with count 3 and size 0 shows.
    const std::vector<Case> cases = {
        {0, 2000, 2000000, {s1, s2, s3}},
        {7, 2000, 2000000, {s1, s2, s3}},
        {0, 2000, 1999999, {s1, s2}},  // s4 would fit but is not tried
        {10, 2000, 2000000, with_diamonds({s1, s2})},
        {10, 101, 2000000, with_diamonds({s1})},
        {10, 2000, 1000, with_diamonds({})},  // the diamonds alone pass both limits
        {5, 0, 0, with_diamonds({s1, s2, s3, s4})},
        {7, 3, 0, {s1, s2, s3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "height " << c.height << " limits " << c.maxcount << "/" << c.maxsize);
        // The cases share one pool and repeat the same transactions, so this also shows that
        // copying removes nothing.
        EXPECT_EQ(pool->CopyTxsOrderByFeePurity(c.height, c.maxcount, c.maxsize), c.want);
    }
    EXPECT_EQ(pool->GetDiamondCreateTxs(1), std::vector<TransactionPtr>{diamonds[0]});
    // A negative count returns the whole group, as zero does elsewhere; the cap of 100 belongs to
    // the block copy.
    EXPECT_EQ(pool->GetDiamondCreateTxs(-1).size(), 101u);
}

TEST_F(DiamondPoolTest, EventsThatRemoveTransactions) {
    auto pool = NewPool();
    pool->Start();
    const TransactionPtr s1 = Transfer(1, 300), s2 = Transfer(2, 200), s3 = Transfer(3, 100);
    const TransactionPtr d1 = Diamond(1, 1, 30000), d2 = Diamond(1, 2, 20000);
    for (const auto& t : {s1, s2, s3, d1, d2}) ASSERT_FALSE(pool->AddTx(t));

    pool->RemoveTxsOnNextBlockArrive({s3});
    // An empty list must not wipe the deferral of s3 made just before.
    pool->RemoveTxsOnNextBlockArrive({});
    EXPECT_EQ(All(*pool), (std::vector<TransactionPtr>{s1, s2, s3})) << "deferred, not yet removed";
    // The block carries copies: removal goes by the hash without fee.
    chain.PublishBlock(testing::MakeBlock(
        5, {testing::MakeCoinbase(CachedAccount(0).Address), Transfer(1, 123), d1->Copy()}));
    // Of three simple transactions s1 leaves with the block and s3 through its deferral, so the
    // count settles at 1.
    ASSERT_TRUE(Eventually([&] { return pool->TxTotalCount() == 1; }));
    EXPECT_EQ(All(*pool), std::vector<TransactionPtr>{s2});
    EXPECT_EQ(pool->TxTotalSize(), s2->Size());
    EXPECT_EQ(pool->GetDiamondCreateTxs(0), std::vector<TransactionPtr>{d2});

    pool->RemoveTxs({s3, Transfer(9, 100)});  // not pooled: nothing happens
    EXPECT_EQ(pool->TxTotalCount(), 1u);

    // The event names no transaction; d2 goes because a new diamond clears the whole diamond
    // group.
    chain.PublishDiamond({});
    ASSERT_TRUE(Eventually([&] { return pool->GetDiamondCreateTxs(0).empty(); }));
    EXPECT_EQ(All(*pool), std::vector<TransactionPtr>{s2}) << "a new diamond leaves other transactions";
    EXPECT_EQ(pool->CheckTxExistByHash(d2->Hash()), nullptr);

    // Removal by direct call has taken effect when the call returns, so the totals are checked
    // without waiting.
    pool->RemoveTxs({s2});
    EXPECT_EQ(pool->TxTotalCount(), 0u);
    EXPECT_EQ(pool->TxTotalSize(), 0u);
}

// Account 0 holds 10 coins. The transfers of 5 and 6 each fit that balance but not together, so
// both survive only if each is checked against the untouched state. The transfer from account 3
// has no balance behind it.
TEST_F(MemTxPoolTest, CleanUpDefersFailingTransactionsToTheNextBlock) {
    Fund(0, 10);
    auto pool = NewPool();
    pool->Start();
    const auto fee = TwoByteFee(kPurityUnit, 1000);
    const TransactionPtr fine = SignedTransfer(0, 1, 5, fee, testing::kTestTimestamp);
    const TransactionPtr fine_alone =
        SignedTransfer(0, 2, 6, fee, testing::kTestTimestamp);  // not after `fine`
    const TransactionPtr unfunded = SignedTransfer(3, 1, 1, fee, testing::kTestTimestamp);
    for (const auto& t : {fine, fine_alone, unfunded}) ASSERT_FALSE(pool->AddTx(t));

    // Snapshot for the final comparison, which would reveal a trial transfer written through to
    // the root state.
    const auto before = chain.root->Contents();
    pool->DoCleanInvalidTransactions();
    EXPECT_EQ(pool->TxTotalCount(), 3u) << "failing transactions wait for the next block";
    // The block holds nothing but a coinbase, so what disappears can only be what the clean-up
    // deferred.
    chain.PublishBlock(testing::MakeBlock(5, {testing::MakeCoinbase(CachedAccount(0).Address)}));
    ASSERT_TRUE(Eventually([&] { return pool->TxTotalCount() == 2; }));
    EXPECT_EQ(pool->CheckTxExistByHash(unfunded->Hash()), nullptr);
    EXPECT_NE(pool->CheckTxExistByHash(fine->Hash()), nullptr);
    EXPECT_NE(pool->CheckTxExistByHash(fine_alone->Hash()), nullptr);
    EXPECT_EQ(chain.root->Contents(), before) << "the clean-up writes nothing to the state";
}

TEST_F(MemTxPoolTest, CleanUpLoopRunsOnlyWhenSwitchedOn) {
    MemTxPoolConfig config;
    // Short enough for about ten periods to pass in each of the 50 ms waits below.
    config.cleanPeriod = std::chrono::milliseconds(5);
    auto pool = NewPool(config);
    pool->Start();
    const TransactionPtr unfunded =
        SignedTransfer(3, 1, 1, TwoByteFee(kPurityUnit, 1000), testing::kTestTimestamp);
    ASSERT_FALSE(pool->AddTx(unfunded));
    const auto empty_block = testing::MakeBlock(5, {testing::MakeCoinbase(CachedAccount(0).Address)});

    // Gives a clean-up that ran by mistake time to defer the transfer; the wait after the block
    // then gives its removal time to show.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    chain.PublishBlock(empty_block);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(pool->TxTotalCount(), 1u) << "the clean-up is off";

    pool->SetAutomaticallyCleanInvalidTransactions(true);
    // Publishes again on each attempt, because a block removes only what was deferred before it
    // arrived and the moment of the next clean-up is unknown.
    EXPECT_TRUE(Eventually([&] {
        chain.PublishBlock(empty_block);
        return pool->TxTotalCount() == 0;
    }));
}

// b is pooled during the pause and is not announced later either, so renewing the feed does not
// catch up. c2 replaces c and is announced as well.
TEST_F(MemTxPoolTest, PauseAndRenewalOfTheFeed) {
    auto pool = NewPool();
    const TransactionPtr a = Transfer(1, 100), b = Transfer(2, 100), c = Transfer(3, 100),
                         c2 = Transfer(3, 200);
    ASSERT_FALSE(pool->AddTx(a));
    pool->PauseEventSubscribe();
    ASSERT_FALSE(pool->AddTx(b));
    pool->RenewalEventSubscribe();
    ASSERT_FALSE(pool->AddTx(c));
    ASSERT_FALSE(pool->AddTx(c2));
    std::vector<TransactionPtr> sent;
    while (auto t = events->TryReceive()) sent.push_back(*t);
    EXPECT_EQ(sent, (std::vector<TransactionPtr>{a, c, c2}));

    MemTxPoolConfig banned;
    banned.isBanEventSubscribe = true;
    // It subscribes the same channel as the first pool, which is empty by now, so a count of 0
    // shows that the ban silences a subscribed feed.
    auto quiet = NewPool(banned);
    ASSERT_FALSE(quiet->AddTx(a));
    EXPECT_EQ(DrainEvents(), 0u);
}

}  // namespace
}  // namespace tevrin::miner::memtxpool
