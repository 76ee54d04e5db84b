// The engine's tests of work against the current state: ValidateTransaction (what may enter the pool)
// and ValidateDiamondCreateAction (whether a find is the next diamond), each refusal in its order, with
// a real mined diamond for the accepting paths.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/actions/diamond_actions.hpp"
#include "core/actions/transfer_actions.hpp"
#include "core/genesis/genesis.hpp"
#include "core/stores/balance.hpp"
#include "core/sys/bytes.hpp"
#include "core/transactions/transaction_2_simple.hpp"
#include "mint/blockchain/block_limits.hpp"
#include "support/block_builder.hpp"
#include "support/engine_chain.hpp"
#include "support/field_values.hpp"
#include "support/found_diamond.hpp"
#include "support/keys.hpp"
#include "support/ledger_test.hpp"
#include "support/scratch_dir.hpp"
#include "support/sized_transfers.hpp"
#include "vexlo/diamond.hpp"

namespace tevrin::mint::blockchain {
namespace {

using core::actions::Action_4_DiamondCreate;
using core::fields::Amount;
using core::fields::Bytes21;
using core::fields::Bytes32;
using core::fields::Bytes6;
using core::interfaces::BlockPtr;
using core::interfaces::TransactionPtr;
using core::transactions::Transaction_2_Simple;
using testing::Fin;
using testing::FixtureTime;
using testing::TestAccount;
using testing::TestAddress;

constexpr const auto& kFoundName = testing::kFoundDiamondName;
constexpr const auto& kFoundNonce = testing::kFoundDiamondNonce;
constexpr int kFinder = testing::kFoundDiamondFinder;

constexpr uint64_t kBuilt = 4;  // the fixture chain's height: the next block, 5, may hold a diamond

Bytes6 Name(const std::string& text) { return Bytes6(core::sys::AsBytes(text)); }

Bytes32 GenesisHash() { return core::genesis::GetGenesisBlock()->Hash(); }

std::unique_ptr<Action_4_DiamondCreate> DiamondCreate(const std::string& name, uint32_t number,
                                                      const Bytes32& prev, const std::string& nonce_hex) {
    auto a = std::make_unique<Action_4_DiamondCreate>();
    a->Diamond = Name(name);
    a->Number = number;
    a->PrevHash = prev;
    core::sys::Bytes nonce;
    EXPECT_TRUE(core::sys::FromHex(nonce_hex, nonce));
    std::copy_n(nonce.begin(), std::min<size_t>(nonce.size(), 8), a->Nonce.bytes.begin());
    a->Address = TestAddress(kFinder);
    return a;
}

// The result text the diamond hash gives for the action, as the check must compute it.
std::string ResultOf(const Action_4_DiamondCreate& a) {
    const core::sys::Bytes message = a.GetRealCustomMessage();
    return vexlo::Diamond(a.Number.value, a.PrevHash.bytes, a.Nonce.bytes, a.Address.bytes, message).result;
}

class ValidateTest : public ::testing::Test {
  protected:
    ValidateTest() { testing::ResetSettings(); }
    ~ValidateTest() override { testing::ResetSettings(); }

    void SetUp() override {
        ASSERT_FALSE(chain_.Open());
        auto built = chain_.Build(kBuilt);
        ASSERT_TRUE(built.ok()) << built.error().text();
        blocks_ = *built;
        chain_.SetNow(FixtureTime(kBuilt + 1));
    }

    BlockChain& engine() { return chain_.engine(); }
    std::string CoinsOf(const Bytes21& address) {
        auto balance = engine().State()->Balance(address);
        if (!balance.ok()) return "error: " + balance.error().text();
        return *balance ? (*balance)->Tevrin.ToFinString() : "none";
    }
    // The found diamond in a transaction of its finder, signed.
    std::shared_ptr<Transaction_2_Simple> FoundDiamondTransaction() {
        auto trs = core::transactions::NewEmptyTransaction_2_Simple(TestAddress(kFinder).View(),
                                                                    testing::kTestTimestamp)
                       .value();
        trs->SetFee(Fin("ㄜ1:244"));
        EXPECT_FALSE(trs->AppendAction(DiamondCreate(kFoundName, 1, GenesisHash(), kFoundNonce)));
        EXPECT_FALSE(trs->FillNeedSigns(testing::KeyMapFor({kFinder}), {}));
        return trs;
    }

    testing::ScratchDir dir_;
    testing::EngineChain chain_{dir_ / "data"};
    std::vector<BlockPtr> blocks_;  // by height - 1
};

// One row per refusal, in their order: each refused transaction also fails the later tests up to the
// signature, so a test moved ahead of another gives another text. The callback is reached only by
// transactions that pass the tests before the state is layered.
TEST_F(ValidateTest, ValidateTransactionRefusesInOrder) {
    const uint64_t now = chain_.Now();
    const auto& sender = TestAccount(0);  // miner of block 4
    const std::string held = CoinsOf(sender.Address);
    const Bytes21 payee = TestAddress(9);
    const Amount fee = Fin("ㄜ1:244");
    const Amount too_much = Fin("ㄜ5:248");
    auto overdrawn = [&](uint64_t timestamp) {
        return testing::MakeTransfer(sender, payee, too_much, fee, timestamp);
    };
    // The fee replaced after signing: the signature no longer covers the transaction.
    auto with_purity = [&](std::shared_ptr<Transaction_2_Simple> trs, uint64_t purity) {
        testing::SetFeeOfPurity(*trs, purity);
        return trs;
    };
    auto hex = [](const TransactionPtr& trs) { return trs->Hash().ToHex(); };

    // A stored transfer with a fee too low and its signature broken: the hash leaves the fee out, so it
    // is still the stored one.
    auto stored = std::dynamic_pointer_cast<Transaction_2_Simple>(blocks_[1]->GetTransactions()[1]->Copy());
    ASSERT_TRUE(stored);
    testing::SetFeeOfPurity(*stored, 1);
    const auto late = with_purity(overdrawn(now + 1), 1);
    const auto cheap = with_purity(overdrawn(now), MinimalFeePurity - 1);
    const auto at_minimum = with_purity(overdrawn(now), MinimalFeePurity);
    auto unsigned_trs = overdrawn(now);
    unsigned_trs->Signs.clear();

    struct Row {
        const char* name;
        TransactionPtr trs;
        std::string want;    // the whole error text, empty for success
        int callbacks;       // calls of the callback
        uint64_t clock = 0;  // the engine's clock for the row, when not now
    };
    const std::vector<Row> rows = {
        // Dated after the row's clock too.
        {"stored already", stored, "tx " + hex(stored) + " is exist in blockchain.", 0,
         stored->GetTimestamp() - 1},
        {"dated after now", late, "tx " + hex(late) + " timestamp cannot more than now.", 0},
        {"fee purity one below the minimum", cheap,
         "tx " + hex(cheap) + " handling fee is too low for miners to accept.", 0},
        {"fee purity at the minimum, fee not signed", at_minimum,
         "tx " + hex(at_minimum) + " verify signature error", 0},
        {"not signed at all", unsigned_trs, "tx " + hex(unsigned_trs) + " verify signature error", 0},
        {"does not apply", overdrawn(now),
         "address " + sender.AddressReadable + " balance " + held + " not enough， need ㄜ5:248.", 1},
        {"applies, dated this very second", testing::MakeTransfer(sender, payee, Fin("ㄜ1:244"), fee, now),
         "", 1},
        // Applied at the next height, which a diamond needs to be a multiple of 5.
        {"a diamond for the next block", FoundDiamondTransaction(), "", 1},
    };
    for (const Row& row : rows) {
        int calls = 0;
        chain_.SetNow(row.clock != 0 ? row.clock : now);
        const core::sys::Error err =
            engine().ValidateTransaction(row.trs, [&](core::interfaces::ChainState&) { ++calls; });
        EXPECT_EQ(err.text(), row.want) << row.name;
        EXPECT_EQ(calls, row.callbacks) << row.name;
    }
    // Nothing reached the root.
    EXPECT_EQ(CoinsOf(payee), "ㄜ0:0");
    EXPECT_EQ(CoinsOf(sender.Address), held);
    EXPECT_FALSE(engine().State()->Diamond(Name(kFoundName)).value().has_value());
    EXPECT_EQ(chain_.Height(), kBuilt);
}

// The callback gets the layer the transaction is then applied to: what it writes there decides the
// outcome, reads fall through to the chain, and none of it reaches the chain.
TEST_F(ValidateTest, ValidateTransactionCallbackPreparesTheLayer) {
    const auto& poor = TestAccount(7);  // holds nothing: its balance is the empty amount
    const std::string rich = CoinsOf(TestAddress(0));
    auto trs = testing::MakeTransfer(poor, TestAddress(9), Fin("ㄜ1:244"), Fin("ㄜ1:244"), chain_.Now());
    ASSERT_EQ(engine().ValidateTransaction(trs, nullptr).text(),
              "address " + poor.AddressReadable + " balance ㄜ0:0 not enough， need ㄜ1:244.");

    std::string read_through;
    auto fund = [&](core::interfaces::ChainState& layer) {
        auto other = layer.Balance(TestAddress(0));
        read_through = other.ok() && *other ? (*other)->Tevrin.ToFinString() : "none";
        core::stores::Balance funds;
        funds.Tevrin = Fin("ㄜ1:248");
        EXPECT_FALSE(layer.BalanceSet(poor.Address, funds));
    };
    const core::sys::Error err = engine().ValidateTransaction(trs, fund);
    EXPECT_FALSE(err) << err.text();
    EXPECT_EQ(read_through, rich);
    EXPECT_EQ(CoinsOf(poor.Address), "ㄜ0:0");
    EXPECT_EQ(CoinsOf(TestAddress(9)), "ㄜ0:0");
}

// One row per refusal, in their order, each row's action failing every later test too. The first rows
// run on the chain without diamonds; then the found diamond goes into block 5 and the rest run on it.
TEST_F(ValidateTest, ValidateDiamondCreateActionRefusesInOrder) {
    ASSERT_EQ(ResultOf(*DiamondCreate(kFoundName, 1, GenesisHash(), kFoundNonce)),
              std::string("0000000000") + kFoundName)
        << "the found diamond no longer hashes to its name";
    Bytes32 holder;  // the hash of block 5, which holds diamond 1 once it is inserted
    const std::string random_nonce = "0102030405060708";
    struct Row {
        const char* name;
        bool on_diamond_chain;  // runs after diamond 1 is inserted
        bool development;
        std::function<std::unique_ptr<core::interfaces::Action>()> action;
        std::function<std::string()> want;  // the whole error text, empty for success
    };
    auto fixed = [](std::string text) { return [text] { return text; }; };
    const std::vector<Row> rows = {
        {"another kind, even in development", true, true,
         [] {
             auto transfer = std::make_unique<core::actions::Action_1_SimpleToTransfer>();
             transfer->ToAddress = TestAddress(1);
             transfer->Amount = Fin("ㄜ1:248");
             return transfer;
         },
         fixed("its not Action_4_DiamondCreate Action.")},
        {"anything in development", true, true,
         [&] { return DiamondCreate(kFoundName, 9, Bytes32(), random_nonce); }, fixed("")},
        {"number not the next", true, false,
         [&] { return DiamondCreate(kFoundName, 1, GenesisHash(), random_nonce); },
         fixed("Diamond number error.")},
        {"previous hash not the latest diamond's block", true, false,
         [&] { return DiamondCreate(kFoundName, 2, GenesisHash(), random_nonce); },
         fixed("Diamond prev block hash error.")},
        {"name taken", true, false, [&] { return DiamondCreate(kFoundName, 2, holder, random_nonce); },
         fixed(std::string("Diamond <") + kFoundName + "> already exist.")},
        {"no diamond found", true, false, [&] { return DiamondCreate("WTYUIA", 2, holder, random_nonce); },
         [&] {
             return "String <" + ResultOf(*DiamondCreate("WTYUIA", 2, holder, random_nonce)) +
                    "> is not diamond.";
         }},
        {"number 1 without diamonds needs the genesis hash", false, false,
         [&] { return DiamondCreate(kFoundName, 1, blocks_[0]->Hash(), kFoundNonce); },
         fixed("Diamond prev block hash error.")},
        {"found, named otherwise", false, false,
         [&] { return DiamondCreate("WTYUIA", 1, GenesisHash(), kFoundNonce); },
         fixed(std::string("Diamond need <WTYUIA> but got <") + kFoundName + ">")},
        {"found, with a message that number 1 does not hash", false, false,
         [&] {
             auto a = DiamondCreate(kFoundName, 1, GenesisHash(), kFoundNonce);
             a->CustomMessage.bytes.fill(0x4d);
             return a;
         },
         fixed("")},
    };
    auto run = [&](bool on_diamond_chain) {
        for (const Row& row : rows) {
            if (row.on_diamond_chain != on_diamond_chain) continue;
            core::sys::GlobalSettings().development = row.development;
            const core::sys::Error err = engine().ValidateDiamondCreateAction(*row.action());
            core::sys::GlobalSettings().development = false;
            EXPECT_EQ(err.text(), row.want()) << row.name;
        }
    };
    run(false);
    auto five = chain_.Append({FoundDiamondTransaction()}, TestAddress(1));
    ASSERT_TRUE(five.ok()) << five.error().text();
    holder = (*five)->Hash();
    auto latest = engine().State()->ReadLastestDiamond();
    ASSERT_TRUE(latest.ok() && latest->has_value());
    ASSERT_EQ((*latest)->ContainBlockHash, holder);
    run(true);
}

}  // namespace
}  // namespace tevrin::mint::blockchain
