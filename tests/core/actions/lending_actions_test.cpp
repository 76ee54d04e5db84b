// The three kinds of lending: each rule's checks in order with their texts, every record a success writes
// (lendings, diamonds, balances, supply slots), the redemption prices and loan limits at sample
// heights and ratios, and the round trip of a pledged diamond's status.
#include "core/actions/lending_actions.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "carrier_transaction.hpp"
#include "core/stores/diamond.hpp"
#include "core/stores/diamond_smelt.hpp"
#include "core/stores/lendings.hpp"
#include "core/stores/total_supply.hpp"
#include "ledger_values.hpp"
#include "support/fake_block_store.hpp"
#include "support/hex.hpp"
#include "support/keys.hpp"
#include "support/ledger_test.hpp"

namespace tevrin::core::actions {
namespace {

using fields::Amount;
using fields::Bytes14;
using fields::Bytes15;
using fields::Bytes17;
using fields::Bytes21;
using fields::Bytes6;
using stores::TotalSupply;
using testing::Coins;
using testing::FakeBlockStore;
using testing::Fin;
using testing::MemChainState;
using testing::Raw;
using testing::Repeat;

// The borrower in every lending here, and the default sender of a case. The function-local static
// is built on first use, so the reference stays valid for the rest of the run.
const Bytes21& Alice() {
    static const Bytes21 a = testing::TestAddress(1);
    return a;
}
// Owner of D3 and the lender in the user lendings, where he pays out the loan and burns the
// interest.
const Bytes21& Bob() {
    static const Bytes21 a = testing::TestAddress(2);
    return a;
}
// The outsider who redeems other people's pledges. Her cases show from which height, and under
// which flags, a lending is open to someone who is neither borrower nor lender.
const Bytes21& Carol() {
    static const Bytes21 a = testing::TestAddress(3);
    return a;
}

// The numeral is big-endian, so the bytes read 1 x 256^4 = 4,294,967,296, the smallest value that
// needs five bytes. The user lending cases use it to trip the limit on a numeral's byte length.
const Amount kFiveByteCoins = Raw(248, 5, {1, 0, 0, 0, 0});  // 2^32 coins

// D1 and D2 are Alice's free diamonds. Where the tests give them a bid burn price it is 10 and 20,
// which makes the two together worth a loan of 30 coins.
constexpr std::string_view D1 = "WTYUIA";
constexpr std::string_view D2 = "HXVMEK";
constexpr std::string_view D3 = "BSZNWT";  // Bob's
constexpr std::string_view D4 = "TYUIAH";  // pledged already
constexpr std::string_view D5 = "NZSBKE";  // mined in the block being applied
constexpr std::string_view kUnknown = "KKKKKK";

// Copies the characters as raw bytes. A Bytes6 holds six, so a name must be exactly six characters
// long, as all the constants above are.
Bytes6 Name(std::string_view s) {
    return Bytes6(sys::ByteView(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
}
fields::DiamondListMaxLen200 List(std::vector<std::string_view> names) {
    fields::DiamondListMaxLen200 list;
    for (auto n : names) list.Diamonds.push_back(Name(n));
    // The count is derived from the names, so a list is consistent unless a case overwrites Count.
    // The cast to one byte holds up to 255 names, enough for the 201 that exceed the rule's limit
    // of 200.
    list.Count = static_cast<uint8_t>(list.Diamonds.size());
    return list;
}
// The parentheses select the vector constructor that repeats `name` n times. Although every entry
// is the same diamond, the 201-name cases expect the quantity error, so the length is tested
// before repeated names are noticed.
fields::DiamondListMaxLen200 Copies(std::string_view name, size_t n) {
    return List(std::vector<std::string_view>(n, name));
}

// An id filled with 0x11 between its first and last byte.
template <uint32_t N>
fields::BytesN<N> Id(uint8_t first, uint8_t last) {
    // As text the id is the first byte, N - 2 times "11" and the last byte, which is how the hex
    // constants in this file are put together. A zero passed for either end gives an id that the
    // rules reject as badly formed.
    fields::BytesN<N> id;
    id.bytes.fill(0x11);
    id.bytes.front() = first;
    id.bytes.back() = last;
    return id;
}

// Writes records into one layer: the ledger a case starts from, or what a case must write.
class Ledger {
  public:
    // Holds the layer and the store without owning them, so both must outlive the Ledger. The
    // store may be null, as it is for the ledger of expected writes, where Mined is then not
    // usable.
    Ledger(MemChainState& layer, FakeBlockStore* store) : layer_(layer), store_(store) {}

    MemChainState& layer() { return layer_; }

    // Replaces the whole record: satoshi and diamonds left out become 0, not what they were. A
    // setup that changes only the coins must therefore repeat the other two. The diamond count is
    // independent of the records Diamond writes, so a case can make the two disagree.
    Ledger& Balance(const Bytes21& addr, Amount coins, uint64_t satoshi = 0, uint32_t diamonds = 0) {
        stores::Balance b = stores::NewBalanceWithAmount(coins);
        b.Satoshi = satoshi;
        b.Diamond = diamonds;
        EXPECT_FALSE(layer_.BalanceSet(addr, b).failed());
        return *this;
    }
    // Writes the owner and status over an earlier record of the same name. In expected writes this
    // is how a pledge (same owner, new status) or a redemption (new owner, status 0) is spelled
    // out.
    Ledger& Diamond(std::string_view name, const Bytes21& owner, uint8_t status) {
        stores::Diamond d = stores::NewDiamond(owner);
        d.Status = status;
        EXPECT_FALSE(layer_.DiamondSet(Name(name), d).failed());
        return *this;
    }
    // A diamond of a stored block, with its average bid burn price.
    Ledger& Mined(std::string_view name, uint32_t number, uint16_t price) {
        // Goes to the block store and not to the layer, so it never appears among a layer's
        // writes. A diamond that has a layer record but was not passed here, as D5, is known to
        // the ledger and still has no price to lend against.
        stores::DiamondSmelt smelt;
        smelt.Diamond = Name(name);
        smelt.Number = number;
        smelt.AverageBidBurnPrice = price;
        if (store_ == nullptr) {
            ADD_FAILURE() << "no block store";
        } else {
            EXPECT_FALSE(store_->SaveDiamond(smelt).failed());
        }
        return *this;
    }
    Ledger& Supply(size_t slot, double value) {
        // All slots live in one record, so it is read, changed in one slot and written back whole.
        // In a forked layer the read falls through to the root, so expected writes name just the
        // slots that change. The value given is the slot's new total, not an increment.
        auto supply = layer_.ReadTotalSupply();
        EXPECT_TRUE(supply.ok());
        if (!supply.ok()) return *this;
        supply->Set(slot, value);
        EXPECT_FALSE(layer_.UpdateSetTotalSupply(*supply).failed());
        return *this;
    }
    // Also serves to replace: ransom cases put an id that their starting ledger already holds and
    // expect no error. The refusal of a taken id therefore has to come from the action's own
    // check, not from this call.
    Ledger& Put(const Bytes14& id, const stores::DiamondSystemLending& r) {
        EXPECT_FALSE(layer_.DiamondLendingCreate(id, r).failed());
        return *this;
    }
    Ledger& Put(const Bytes15& id, const stores::BitcoinSystemLending& r) {
        EXPECT_FALSE(layer_.BitcoinLendingCreate(id, r).failed());
        return *this;
    }
    Ledger& Put(const Bytes17& id, const stores::UserLending& r) {
        EXPECT_FALSE(layer_.UserLendingCreate(id, r).failed());
        return *this;
    }

  private:
    MemChainState& layer_;
    FakeBlockStore* store_;
};

// Applies one action, carried by a transaction of `main`, to `layer`; gives the error text.
std::string Apply(MemChainState& layer, const Bytes21& main, interfaces::ActionPtr action) {
    // The transaction takes ownership of the action, so the reference is fetched from its list
    // after the move. The link back to the transaction is set before the action runs, since that
    // is where the action finds the sender's address. An empty text means success.
    testing::CarrierTransaction trs(main);
    trs.actions.push_back(std::move(action));
    interfaces::Action& a = *trs.actions.front();
    a.SetBelongTransaction(&trs);
    return a.WriteinChainState(layer).text();
}

// Every member has a default, so a case names only what it changes.
template <typename A>
struct Case {
    // Cases are written with designated initialisers, which C++ requires in declaration order.
    // Moving a member here breaks every case that names it together with one it has crossed.
    std::string name = {};
    std::function<void(A&)> edit = {};        // changes to the table's action
    std::function<void(Ledger&)> setup = {};  // changes to the table's ledger
    Bytes21 main = Alice();                   // the carrying transaction's address
    uint64_t height = 0;                      // pending block height; 0 keeps the table's
    std::string want = {};                    // the error, empty for success
    std::function<void(Ledger&)> wrote = {};  // on success: every record the rule writes, as it must read
    bool development = true;
};

// Run serves the rule tables, where each case is isolated. The round trip test at the end uses the
// fixture's own `state` instead, because there each step must see what the earlier ones left.
class LendingRules : public testing::LedgerTest {
  protected:
    // Each case starts from a fresh root with a block store, the table's ledger and the case's changes,
    // and applies the action to a child layer. A success must write exactly the expected records; a
    // failure leaves the root as it was (its child layer is dropped).
    template <typename A>
    void Run(const A& base, uint64_t base_height, const std::function<void(Ledger&)>& base_ledger,
             const std::vector<Case<A>>& cases) {
        for (const Case<A>& c : cases) {
            SCOPED_TRACE(c.name);
            // Repeated for each case, so that the case with the switch off does not affect the one
            // after it.
            SetDevelopment(c.development);
            // Declared before the root that keeps a pointer to it, so it is destroyed after the
            // root.
            FakeBlockStore store;
            auto root = std::make_shared<MemChainState>();
            ASSERT_FALSE(root->SetBlockStore(&store).failed());
            // Must come before ForkMem: the child is given no height of its own, and the expiry
            // and price cases depend on the one set here.
            root->SetPendingBlockHeight(c.height != 0 ? c.height : base_height);
            Ledger start(*root, &store);
            base_ledger(start);
            // Runs after the table's ledger, so a case overrides records by writing them again.
            // The snapshot that follows includes both.
            if (c.setup) c.setup(start);
            const testing::StateDump before = root->Contents();

            // Each case edits its own copy, so changes do not build up across the table.
            auto action = std::make_unique<A>(base);
            if (c.edit) c.edit(*action);
            auto child = root->ForkMem();
            EXPECT_EQ(Apply(*child, c.main, std::move(action)), c.want);
            if (c.want.empty()) {
                // Calling an empty std::function would throw, so a success case that forgot its
                // writes is reported here. The fatal assertion leaves Run and skips the remaining
                // cases.
                ASSERT_TRUE(c.wrote) << "a success case names its writes";
                // Forked from the same root as the action's child. That child has not been merged,
                // so both layers start from equal records, and a missing, extra or differing write
                // makes their own writes unequal.
                auto expected = root->ForkMem();
                Ledger want(*expected, nullptr);
                c.wrote(want);
                EXPECT_EQ(child->OwnWrites(), expected->OwnWrites());
            }
            // The child is dropped before the root is read again. The comparison that follows
            // holds for successes as well: nothing may reach the root without a merge.
            child.reset();
            EXPECT_EQ(root->Contents(), before);
        }
    }
};

// ---- Diamond system lending

const Bytes14 kDmdId = Id<14>(0x0d, 0x0e);
// Spells kDmdId as the error texts show it: one byte, twelve fillers and one byte make the 14 of
// the id. It has to be changed together with the id.
const std::string kDmdHex = "0d" + Repeat("11", 12) + "0e";

// The borrower is always Alice and the loan is a count of whole coins, not an Amount. The record
// starts out unredeemed; cases that need a redeemed one call SetRansomedStatus on it.
stores::DiamondSystemLending DiamondLending(uint64_t created, std::vector<std::string_view> names,
                                            uint32_t coins, uint8_t periods) {
    stores::DiamondSystemLending r;
    r.CreateBlockHeight = created;
    r.MainAddress = Alice();
    r.MortgageDiamondList = List(std::move(names));
    r.LoanTotalAmountMei = coins;
    r.BorrowPeriod = periods;
    return r;
}

TEST_F(LendingRules, DiamondLendingCreate) {
    const std::string A = Alice().ToReadable();
    Action_15_DiamondsSystemLendingCreate base;
    base.LendingID = kDmdId;
    base.MortgageDiamondList = List({D1, D2});
    // The rule compares the form as well as the worth: the same 30 coins written as ㄜ30:248 are
    // refused. The loan has no free choice either, since 29 and 31 fail in the same way.
    base.LoanTotalAmount = Coins(30);  // prices 10 + 20, normalised: unit 249, numeral 3
    base.BorrowPeriod = 4;
    auto ledger = [](Ledger& l) {
        // Alice's count of 3 covers D1, D2 and D5 but not the pledged D4. The supply slots start
        // above zero so that adding to them can be told from overwriting them.
        l.Balance(Alice(), Coins(5), 0, 3)
            .Diamond(D1, Alice(), 0)
            .Mined(D1, 1, 10)
            .Diamond(D2, Alice(), 0)
            .Mined(D2, 2, 20)
            .Diamond(D3, Bob(), 0)
            .Mined(D3, 3, 7)
            .Diamond(D4, Alice(), stores::DiamondStatusLendingSystem)
            .Mined(D4, 4, 5)
            .Diamond(D5, Alice(), 0)
            .Supply(TotalSupply::kSyslendDiamondInPledge, 1)
            .Supply(TotalSupply::kSyslendDiamondLoanTvrCount, 7);
    };
    auto pledged = [](uint8_t periods) {
        return [=](Ledger& l) {
            // Traced from the starting ledger: coins 5 + 30 = 35, free diamonds 3 - 2 = 1, pledged
            // diamonds 1 + 2 = 3 and coins lent 7 + 30 = 37. The diamonds stay in Alice's name and
            // change status alone.
            l.Diamond(D1, Alice(), stores::DiamondStatusLendingSystem)
                .Diamond(D2, Alice(), stores::DiamondStatusLendingSystem)
                .Balance(Alice(), Coins(35), 0, 1)
                .Put(kDmdId, DiamondLending(100, {D1, D2}, 30, periods))
                .Supply(TotalSupply::kSyslendDiamondInPledge, 3)
                .Supply(TotalSupply::kSyslendDiamondLoanTvrCount, 37);
        };
    };
    using C = Case<Action_15_DiamondsSystemLendingCreate>;
    Run<Action_15_DiamondsSystemLendingCreate>(
        base, 100, ledger,
        {
            C{.name = "switch off", .want = "mainnet not yet", .development = false},
            C{.name = "id with a zero first byte",
              .edit = [](auto& a) { a.LendingID = Id<14>(0, 1); },
              .want = "Diamond Lending Id format error."},
            C{.name = "id with a zero last byte",
              .edit = [](auto& a) { a.LendingID = Id<14>(1, 0); },
              .want = "Diamond Lending Id format error."},
            C{.name = "id taken",
              .setup = [](Ledger& l) { l.Put(kDmdId, DiamondLending(1, {D3}, 7, 1)); },
              .want = "Diamond Lending <" + kDmdHex + "> already exist."},
            C{.name = "no diamonds",
              .edit = [](auto& a) { a.MortgageDiamondList = List({}); },
              .want = "Diamonds quantity error"},
            C{.name = "count above the names",
              .edit = [](auto& a) { a.MortgageDiamondList.Count = 3; },
              .want = "Diamonds quantity error"},
            C{.name = "201 names",
              .edit = [](auto& a) { a.MortgageDiamondList = Copies(D1, 201); },
              .want = "Diamonds quantity cannot over 200"},
            C{.name = "period 0",
              .edit = [](auto& a) { a.BorrowPeriod = 0; },
              .want = "BorrowPeriod must between 1 ~ 20"},
            C{.name = "period 21",
              .edit = [](auto& a) { a.BorrowPeriod = 21; },
              .want = "BorrowPeriod must between 1 ~ 20"},
            C{.name = "period 20", .edit = [](auto& a) { a.BorrowPeriod = 20; }, .wrote = pledged(20)},
            C{.name = "unknown diamond after a good one",
              .edit =
                  [](auto& a) {
                      // The good diamond comes first, so the rule may already have handled it when
                      // the unknown one fails. That the root stays unchanged comes from dropping
                      // the child layer. "Not find" means no ledger record, while the "not exist"
                      // of D5 means no stored block record.
                      a.MortgageDiamondList = List({D1, kUnknown});
                  },
              .want = "Diamond <KKKKKK> not find."},
            C{.name = "someone else's diamond",
              .edit = [](auto& a) { a.MortgageDiamondList = List({D3}); },
              .want = "Diamond <BSZNWT> not belong to address '" + A + "'"},
            C{.name = "diamond pledged already",
              .edit = [](auto& a) { a.MortgageDiamondList = List({D4}); },
              .want = "Diamond <TYUIAH> has been mortgaged and cannot be transferred."},
            C{.name = "same diamond twice",
              .edit =
                  [](auto& a) {
                      // The second D1 gets the text for a diamond that is already pledged. Without
                      // this refusal one diamond would count twice towards the loan.
                      a.MortgageDiamondList = List({D1, D1});
                  },
              .want = "Diamond <WTYUIA> has been mortgaged and cannot be transferred."},
            C{.name = "diamond of the block being applied",
              .edit = [](auto& a) { a.MortgageDiamondList = List({D5}); },
              .want = "Diamond <NZSBKE> not exist."},
            C{.name = "no block store",
              .setup = [](Ledger& l) { ASSERT_FALSE(l.layer().SetBlockStore(nullptr).failed()); },
              .want = "no block store to read the pledged diamonds from"},
            C{.name = "loan equal in value but not normalised",
              .edit = [](auto& a) { a.LoanTotalAmount = Raw(248, 1, {30}); },
              .want = "LoanTotalAmountMei must ㄜ3:249 but got ㄜ30:248"},
            C{.name = "loan above the prices",
              .edit = [](auto& a) { a.LoanTotalAmount = Coins(31); },
              .want = "LoanTotalAmountMei must ㄜ3:249 but got ㄜ31:248"},
            C{.name = "loan below the prices",
              .edit = [](auto& a) { a.LoanTotalAmount = Coins(29); },
              .want = "LoanTotalAmountMei must ㄜ3:249 but got ㄜ29:248"},
            C{.name = "balance counts fewer diamonds",
              .setup = [](Ledger& l) { l.Balance(Alice(), Coins(5), 0, 1); },
              .want = "address " + A + " diamond 1 not enough, need 2."},
            C{.name = "pledges and lends", .wrote = pledged(4)},
        });
}

TEST_F(LendingRules, DiamondLendingRansom) {
    const std::string A = Alice().ToReadable();
    Action_16_DiamondsSystemLendingRansom base;
    base.LendingID = kDmdId;
    // The borrower owes the loan plus 0.5% for each period agreed: 30 coins and 4 x 0.15 make
    // 30.6. The amount depends on the periods agreed, not on how early the redemption comes.
    base.RansomAmount = Fin("ㄜ306:247");  // 30.6 coins
    auto ledger = [](Ledger& l) {
        l.Put(kDmdId, DiamondLending(100, {D1, D2}, 30, 4))
            .Diamond(D1, Alice(), stores::DiamondStatusLendingSystem)
            .Diamond(D2, Alice(), stores::DiamondStatusLendingSystem)
            .Balance(Alice(), Coins(100), 0, 1)
            .Balance(Carol(), Coins(100))
            .Supply(TotalSupply::kSyslendDiamondInPledge, 3)
            .Supply(TotalSupply::kSyslendDiamondRepayTvrCount, 5);
    };
    // The diamonds freed to the redeemer, who is left with `left` coins after paying `paid`. Slots hold
    // whole coins as ToMei gives them, which is not always the nearest double to the decimal.
    auto redeemed = [](const Bytes21& redeemer, uint64_t height, std::string_view paid, std::string_view left,
                       uint32_t diamonds, double repaid) {
        // The names are copied into owned strings because the returned function runs later, inside
        // Run, and string views would tie it to the caller's text.
        return [=, paid = std::string(paid), left = std::string(left)](Ledger& l) {
            // Built by marking the original record as redeemed, so everything the lending said
            // before must survive. Redemption updates the record and does not delete it.
            stores::DiamondSystemLending r = DiamondLending(100, {D1, D2}, 30, 4);
            EXPECT_FALSE(r.SetRansomedStatus(height, Fin(paid), redeemer).failed());
            // Both diamonds go to whoever redeems, so Carol becomes the owner of what Alice
            // pledged and Alice's balance is not written at all. The pledge slot falls from 3 to
            // 1. The repay slot starts at 5 and grows by the full payment, so overpaying with 40
            // coins gives 45.
            l.Diamond(D1, redeemer, 0)
                .Diamond(D2, redeemer, 0)
                .Balance(redeemer, Fin(left), 0, diamonds)
                .Put(kDmdId, r)
                .Supply(TotalSupply::kSyslendDiamondInPledge, 1)
                .Supply(TotalSupply::kSyslendDiamondRepayTvrCount, repaid);
        };
    };
    using C = Case<Action_16_DiamondsSystemLendingRansom>;
    // 140 is the last private block: created at 100, plus 4 periods of 10. The same height thus
    // serves both Alice's success and Carol's refusal, and her first success is at 141.
    Run<Action_16_DiamondsSystemLendingRansom>(
        base, 140, ledger,
        {
            C{.name = "switch off", .want = "mainnet not yet", .development = false},
            C{.name = "id with a zero first byte",
              .edit = [](auto& a) { a.LendingID = Id<14>(0, 1); },
              .want = "Diamond Lending Id format error."},
            C{.name = "unknown id",
              .edit = [](auto& a) { a.LendingID = Id<14>(0x0d, 0x0f); },
              .want = "Diamond Lending <0d" + Repeat("11", 12) + "0f> not exist."},
            C{.name = "redeemed already",
              .setup =
                  [](Ledger& l) {
                      // The lending was redeemed at 120 and is tried again at 140 by the rightful
                      // borrower with the right amount, so the redeemed mark is the sole reason
                      // for the refusal.
                      auto r = DiamondLending(100, {D1, D2}, 30, 4);
                      EXPECT_FALSE(r.SetRansomedStatus(120, Fin("ㄜ306:247"), Alice()).failed());
                      l.Put(kDmdId, r);
                  },
              .want = "Diamond Lending <" + kDmdHex + "> has been redeemed."},
            C{.name = "someone else inside the private periods",
              .main = Carol(),
              .want =
                  "It can only be redeemed privately by the mortgagor " + A + " before the blockheight 140"},
            C{.name = "borrower pays too little",
              .edit = [](auto& a) { a.RansomAmount = Fin("ㄜ305:247"); },
              .want = "Valid ransom amount must not less than ㄜ306:247 but got ㄜ305:247"},
            C{.name = "borrower at the private end",
              .wrote = redeemed(Alice(), 140, "ㄜ306:247", "ㄜ694:247", 3, 5 + Fin("ㄜ306:247").ToMei())},
            C{.name = "borrower pays more, all of it burned",
              .edit = [](auto& a) { a.RansomAmount = Coins(40); },
              .wrote = redeemed(Alice(), 140, "ㄜ40:248", "ㄜ60:248", 3, 45)},
            C{.name = "someone else once the private periods end",
              .main = Carol(),
              .height = 141,
              .wrote = redeemed(Carol(), 141, "ㄜ306:247", "ㄜ694:247", 2, 5 + Fin("ㄜ306:247").ToMei())},
            C{.name = "one period into the fall, too little",
              .edit = [](auto& a) { a.RansomAmount = Fin("ㄜ3,044:246"); },
              .main = Carol(),
              .height = 190,
              .want = "Valid ransom amount must not less than ㄜ3,045:246 but got ㄜ3,044:246"},
            C{.name = "at the floor",
              .edit = [](auto& a) { a.RansomAmount = Fin("ㄜ294:247"); },
              .main = Carol(),
              .height = 270,
              .wrote = redeemed(Carol(), 270, "ㄜ294:247", "ㄜ706:247", 2, 5 + Fin("ㄜ294:247").ToMei())},
            C{.name = "redeemer short of coins",
              .setup = [](Ledger& l) { l.Balance(Alice(), Coins(30), 0, 1); },
              .want = "address " + A + " balance ㄜ3:249 not enough， need ㄜ306:247."},
            C{.name = "a diamond no longer pledged",
              .setup = [](Ledger& l) { l.Diamond(D2, Alice(), 0); },
              .want = "diamond <HXVMEK> status is not [stores.DiamondStatusLendingSystem]."},
            C{.name = "a diamond without record",
              .setup =
                  [](Ledger& l) {
                      // Replaces the lending with one that names a diamond the ledger does not
                      // know. D1 comes first and is in order, so the failure arises while the list
                      // is being worked through.
                      l.Put(kDmdId, DiamondLending(100, {D1, kUnknown}, 30, 4));
                  },
              .want = "diamond <KKKKKK> not find."},
        });
}

TEST_F(LendingRules, DiamondLendingPrice) {
    // 30 coins for 4 periods of 10 blocks from height 100.
    struct Row {
        int64_t height;
        Bytes21 redeemer;
        std::string want;  // "phase due", or the error
    };
    const std::string A = Alice().ToReadable();
    // Up to 140 just the borrower may redeem, and up to 180 anyone may, at the same 30.6 coins.
    // After that each full 10 blocks take off 0.15: one step at 190 gives 30.45 and seven at 259
    // give 29.55. The eighth, at 260, reaches 29.4, which is the loan less 2%, and the price stays
    // there. Phase 4 starts at 270 without a further change of price.
    const std::vector<Row> rows = {
        {100, Alice(), "1 ㄜ306:247"},
        {140, Alice(), "1 ㄜ306:247"},
        {140, Carol(),
         "It can only be redeemed privately by the mortgagor " + A + " before the blockheight 140"},
        {141, Carol(), "2 ㄜ306:247"},
        {180, Carol(), "2 ㄜ306:247"},
        {189, Carol(), "3 ㄜ306:247"},
        {190, Carol(), "3 ㄜ3,045:246"},
        {259, Carol(), "3 ㄜ2,955:246"},
        {260, Carol(), "3 ㄜ294:247"},
        {269, Carol(), "3 ㄜ294:247"},
        {270, Carol(), "4 ㄜ294:247"},
        {100000, Alice(), "4 ㄜ294:247"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.height);
        auto quote =
            CalculationDiamondSystemLendingRedeemAmount(r.redeemer, Alice(), 4, 100, 30, 10, r.height);
        EXPECT_EQ(
            quote.ok() ? std::to_string(quote->phase) + " " + quote->due.ToFinString() : quote.error().text(),
            r.want);
    }
}

// ---- Bitcoin system lending

const Bytes15 kBtcId = Id<15>(0x17, 0x71);
const std::string kBtcHex = "17" + Repeat("11", 13) + "71";

// The ratio is the pledged share in hundredths of a percent: 100 stands for 1%, 479 for 4.79% and
// 10000 for everything. It counts the new pledge itself, and Alice is always the borrower.
stores::BitcoinSystemLending BitcoinLending(uint64_t created, uint16_t portions, Amount loan, Amount interest,
                                            uint16_t ratio) {
    stores::BitcoinSystemLending r;
    r.CreateBlockHeight = created;
    r.MainAddress = Alice();
    r.MortgageBitcoinPortion = portions;
    r.LoanTotalAmount = std::move(loan);
    r.PreBurningInterestAmount = std::move(interest);
    r.RealtimeTotalMortgageRatio = ratio;
    return r;
}

TEST_F(LendingRules, BitcoinLendingCreate) {
    const std::string A = Alice().ToReadable();
    Action_17_BitcoinsSystemLendingCreate base;
    base.LendingID = kBtcId;
    // A portion is a hundredth of a bitcoin, or 1,000,000 satoshi. Balances are kept in satoshi,
    // the pledge slot in portions and the moved total in bitcoins, so the three need converting
    // before they can be compared.
    base.MortgageBitcoinPortion = 100;  // one bitcoin
    // The most that one bitcoin can borrow at a share of 1%, so a step more is refused. The
    // interest on the next line is 2% of it and is likewise the least accepted.
    base.LoanTotalAmount = Coins(360);
    base.PreBurningInterestAmount = Fin("ㄜ72:247");  // 7.2 coins
    auto ledger = [](Ledger& l) {
        // Alice holds 10 coins and two bitcoins. With 100 bitcoins moved and none pledged, her 100
        // portions make a share of 100 / 10000 = 1%.
        l.Balance(Alice(), Coins(10), 200000000)
            .Supply(TotalSupply::kTransferredBitcoin, 100)
            .Supply(TotalSupply::kSyslendBitcoinLoanTvrCount, 2);
    };
    using C = Case<Action_17_BitcoinsSystemLendingCreate>;
    Run<Action_17_BitcoinsSystemLendingCreate>(
        base, 50, ledger,
        {
            C{.name = "switch off", .want = "mainnet not yet", .development = false},
            C{.name = "no portions",
              .edit = [](auto& a) { a.MortgageBitcoinPortion = 0; },
              .want = "Bitcoin system lending mortgage bitcoin portion cannot empty."},
            C{.name = "10001 portions",
              .edit = [](auto& a) { a.MortgageBitcoinPortion = 10001; },
              .want = "Bitcoin system lending mortgage bitcoin portion max is 10000 (100BTC)."},
            C{.name = "10000 portions: all moved bitcoin pledged, one coin per bitcoin",
              .edit =
                  [](auto& a) {
                      // The largest pledge allowed equals all the bitcoin moved. At a share of
                      // 100% a bitcoin borrows one coin, and the interest is also at least one
                      // coin per bitcoin, so 100 coins are lent and 100 burned.
                      a.MortgageBitcoinPortion = 10000;
                      a.LoanTotalAmount = Coins(100);
                      a.PreBurningInterestAmount = Coins(100);
                  },
              .setup = [](Ledger& l) { l.Balance(Alice(), Coins(200), 10000000000); },
              .wrote =
                  [](Ledger& l) {
                      // The coins end where they began, 200 - 100 + 100, and the 10,000,000,000
                      // satoshi are all gone from the balance. The share recorded is 10000, and
                      // coins lent go from 2 to 102.
                      l.Balance(Alice(), Coins(200))
                          .Put(kBtcId, BitcoinLending(50, 10000, Coins(100), Coins(100), 10000))
                          .Supply(TotalSupply::kSyslendBitcoinInPledge, 10000)
                          .Supply(TotalSupply::kSyslendBitcoinBurningInterest, 100)
                          .Supply(TotalSupply::kSyslendBitcoinLoanTvrCount, 102);
                  }},
            C{.name = "id with a zero last byte",
              .edit = [](auto& a) { a.LendingID = Id<15>(1, 0); },
              .want = "Bitcoin Lending Id format error."},
            C{.name = "id taken",
              .setup = [](Ledger& l) { l.Put(kBtcId, BitcoinLending(1, 1, Coins(1), Coins(1), 1)); },
              .want = "Bitcoin Lending <" + kBtcHex + "> already exist."},
            C{.name = "empty loan",
              .edit = [](auto& a) { a.LoanTotalAmount = Amount{}; },
              .want = "Loan total amount ㄜ0:0 must be positive."},
            C{.name = "negative loan",
              .edit = [](auto& a) { a.LoanTotalAmount = Coins(-1); },
              .want = "Loan total amount ㄜ-1:248 must be positive."},
            C{.name = "satoshi short",
              .edit = [](auto& a) { a.MortgageBitcoinPortion = 300; },
              .want = "address " + A + " satoshi 200000000 not enough, need more 300000000."},
            C{.name = "loan a step above the limit",
              .edit = [](auto& a) { a.LoanTotalAmount = Fin("ㄜ36,000,000,001:240"); },
              .want = "Loan total amount ㄜ36,000,000,001:240 can not more than real time effective amount "
                      "ㄜ36:249."},
            C{.name = "interest a step below the least",
              .edit = [](auto& a) { a.PreBurningInterestAmount = Fin("ㄜ719,999,999:240"); },
              .want = "Pre burning interest amount ㄜ719,999,999:240 can not less than amount ㄜ72:247."},
            C{.name = "no bitcoin moved yet",
              .edit = [](auto& a) { a.LoanTotalAmount = Coins(1); },
              .setup = [](Ledger& l) { l.Supply(TotalSupply::kTransferredBitcoin, 0); },
              .want = "Loan total amount ㄜ1:248 can not more than real time effective amount ㄜ-9:248."},
            C{.name = "interest above the coins held",
              .setup = [](Ledger& l) { l.Balance(Alice(), Coins(1), 200000000); },
              .want = "address " + A + " balance ㄜ1:248 not enough， need ㄜ72:247."},
            C{.name = "pledges, burns the interest and lends",
              .wrote =
                  [](Ledger& l) {
                      // 10 coins less 7.2 of interest plus the loan of 360 make 362.8, and one of
                      // the two bitcoins remains. The interest is paid out of coins already held:
                      // with 1 coin the action fails although the loan would cover it.
                      l.Balance(Alice(), Fin("ㄜ3,628:247"), 100000000)
                          .Put(kBtcId, BitcoinLending(50, 100, Coins(360), Fin("ㄜ72:247"), 100))
                          .Supply(TotalSupply::kSyslendBitcoinInPledge, 100)
                          .Supply(TotalSupply::kSyslendBitcoinBurningInterest, Fin("ㄜ72:247").ToMei())
                          .Supply(TotalSupply::kSyslendBitcoinLoanTvrCount, 362);
                  }},
            C{.name = "portions pledged before count in the share: 4.79%, above the limit",
              .edit = [](auto& a) { a.LoanTotalAmount = Fin("ㄜ19,977:246"); },
              .setup = [](Ledger& l) { l.Supply(TotalSupply::kSyslendBitcoinInPledge, 379); },
              .want = "Loan total amount ㄜ19,977:246 can not more than real time effective amount "
                      "ㄜ19,976,826,722:240."},
            C{.name = "portions pledged before count in the share: 4.79%, within the limit",
              .edit =
                  [](auto& a) {
                      // With 379 portions pledged before, the share is (379 + 100) / 10000 = 4.79%
                      // and the limit about 199.77 coins. 199 passes, while 199.77 in the case
                      // before is just above it.
                      a.LoanTotalAmount = Coins(199);
                      a.PreBurningInterestAmount = Coins(4);
                  },
              .setup = [](Ledger& l) { l.Supply(TotalSupply::kSyslendBitcoinInPledge, 379); },
              .wrote =
                  [](Ledger& l) {
                      // 10 - 4 + 199 = 205 coins. The ratio stored and the new pledge slot are
                      // both 479 here because the 100 moved bitcoins are exactly 10000 portions;
                      // the two differ for any other total.
                      l.Balance(Alice(), Coins(205), 100000000)
                          .Put(kBtcId, BitcoinLending(50, 100, Coins(199), Coins(4), 479))
                          .Supply(TotalSupply::kSyslendBitcoinInPledge, 479)
                          .Supply(TotalSupply::kSyslendBitcoinBurningInterest, 4)
                          .Supply(TotalSupply::kSyslendBitcoinLoanTvrCount, 201);
                  }},
        });
}

// Every row fits one rule: a bitcoin borrows 1000 / share - 9 coins, but where that exceeds 200 it
// is 400 - 40 x share. The change is a jump: 4.79% gives 199.77 while 4.78% gives 208.8. The
// result is scaled by the portions, so the single portion at 0.06% gets 397.6 / 100 = 3.976.
TEST_F(LendingRules, BitcoinLendingLimits) {
    struct Row {
        double pledged;  // portions
        double moved;    // bitcoins
        uint16_t portions;
        double share;  // percent
        std::string largest;
        std::string smallest;
    };
    // With no bitcoin moved the share is a positive number divided by zero, which is infinity for
    // a double. The quotient 1000 / share then vanishes and -9 per bitcoin is left, so no positive
    // loan can fit.
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<Row> rows = {
        {0, 100, 100, 1, "ㄜ36:249", "ㄜ72:247"},      // 991 per bitcoin is above 200: 360
        {900, 100, 100, 10, "ㄜ91:248", "ㄜ182:246"},  // 91 per bitcoin
        {379, 100, 100, 4.79, "ㄜ19,976,826,722:240", "ㄜ399,536,534:240"},  // about 199.8 stands
        {378, 100, 100, 4.78, "ㄜ2,088:247", "ㄜ4,176:245"},                 // about 200.2: 208.8
        {0, 100, 10000, 100, "ㄜ1:250", "ㄜ1:250"},       // 1 per bitcoin, interest at least 1
        {5, 100, 1, 0.06, "ㄜ3,976:245", "ㄜ7,952:243"},  // a share below 1% still lowers 400
        {0, 0, 100, inf, "ㄜ-9:248", "ㄜ1:248"},          // nothing moved: -9 per bitcoin
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.largest);
        auto limits = BitcoinSystemLendingLimits(r.pledged, r.moved, r.portions);
        ASSERT_TRUE(limits.ok()) << limits.error().text();
        // Compared exactly, not within a tolerance, so a changed order of the arithmetic can fail
        // here even if the amounts keep their value. Infinity equals itself, so the last row works
        // too.
        EXPECT_EQ(limits->share_percent, r.share);
        EXPECT_EQ(limits->largest_loan.ToFinString(), r.largest);
        // The interest is 2% of the largest loan but at least one coin per bitcoin. The function
        // is not told the loan asked for, so borrowing less than the limit does not lower the
        // interest.
        EXPECT_EQ(limits->smallest_interest.ToFinString(), r.smallest);
    }
    // A share that is not a number cannot become an amount.
    auto broken = BitcoinSystemLendingLimits(-100, 0, 100);
    // The -100 pledged before and the 100 new portions cancel out, so the share is 0 / 0. Unlike
    // infinity, NaN has no limit to fall back on and comes out as an error.
    EXPECT_EQ(broken.error().text(), "number NaN does not fit a 64-bit integer");
}

TEST_F(LendingRules, BitcoinLendingRansom) {
    const std::string A = Alice().ToReadable();
    Action_18_BitcoinsSystemLendingRansom base;
    base.LendingID = kBtcId;
    base.RansomAmount = Coins(100);
    auto ledger = [](Ledger& l) {
        // Created at 1000 with periods of 10 blocks. The ransom equals the loan of 100, and the 2
        // coins of interest were burned at the start and are not asked for again.
        l.Put(kBtcId, BitcoinLending(1000, 100, Coins(100), Coins(2), 100))
            .Balance(Alice(), Coins(200))
            .Balance(Carol(), Coins(200))
            .Supply(TotalSupply::kSyslendBitcoinInPledge, 150)
            .Supply(TotalSupply::kSyslendBitcoinRepayTvrCount, 3);
    };
    auto redeemed = [](const Bytes21& redeemer, uint64_t height, Amount paid, Amount left, double repaid) {
        return [=](Ledger& l) {
            // The redeemer pays and receives the one pledged bitcoin as 100,000,000 satoshi,
            // whoever pledged it. The pledge slot falls from 150 portions to 50. The repay slot
            // starts at 3 and grows by what is paid, so a redemption for nothing leaves it at 3.
            auto r = BitcoinLending(1000, 100, Coins(100), Coins(2), 100);
            EXPECT_FALSE(r.SetRansomedStatus(height, paid, redeemer).failed());
            l.Balance(redeemer, left, 100000000)
                .Put(kBtcId, r)
                .Supply(TotalSupply::kSyslendBitcoinInPledge, 50)
                .Supply(TotalSupply::kSyslendBitcoinRepayTvrCount, repaid);
        };
    };
    using C = Case<Action_18_BitcoinsSystemLendingRansom>;
    Run<Action_18_BitcoinsSystemLendingRansom>(
        base, 1010, ledger,
        {
            C{.name = "switch off", .want = "mainnet not yet", .development = false},
            C{.name = "id with a zero first byte",
              .edit = [](auto& a) { a.LendingID = Id<15>(0, 1); },
              .want = "Bitcoin Lending Id format error."},
            C{.name = "unknown id",
              .edit = [](auto& a) { a.LendingID = Id<15>(0x17, 0x72); },
              .want = "Bitcoin Lending <17" + Repeat("11", 13) + "72> not exist."},
            C{.name = "redeemed already",
              .setup =
                  [](Ledger& l) {
                      // Redeemed at 1005, inside the first period, and tried again at 1010 by the
                      // same borrower. The kept record is what blocks a second payout of the
                      // pledged bitcoin.
                      auto r = BitcoinLending(1000, 100, Coins(100), Coins(2), 100);
                      EXPECT_FALSE(r.SetRansomedStatus(1005, Coins(100), Alice()).failed());
                      l.Put(kBtcId, r);
                  },
              .want = "Bitcoin Lending <" + kBtcHex + "> has been redeemed."},
            C{.name = "someone else inside the first period",
              .main = Carol(),
              .want =
                  "It can only be redeemed privately by the mortgagor " + A + " before the blockheight 1010"},
            C{.name = "borrower at the end of the first period",
              .wrote = redeemed(Alice(), 1010, Coins(100), Coins(100), 103)},
            C{.name = "someone else in the second period",
              .main = Carol(),
              .height = 1011,
              .wrote = redeemed(Carol(), 1011, Coins(100), Coins(100), 103)},
            C{.name = "a step too little once the price falls",
              .edit = [](auto& a) { a.RansomAmount = Fin("ㄜ9,899,999,999:240"); },
              .main = Carol(),
              .height = 1021,
              .want =
                  "Ransom amount ㄜ9,899,999,999:240 can not less than real time ransom amount ㄜ99:248."},
            C{.name = "for nothing once the price reached zero",
              .edit = [](auto& a) { a.RansomAmount = Amount{}; },
              .main = Carol(),
              .height = 1120,
              .wrote = redeemed(Carol(), 1120, Amount{}, Coins(200), 3)},
            C{.name = "a negative payment",
              .edit = [](auto& a) { a.RansomAmount = Coins(-1); },
              .main = Carol(),
              .height = 1120,
              .want = "Ransom amount ㄜ-1:248 can not less than real time ransom amount ㄜ0:0."},
            C{.name = "redeemer short of coins",
              .setup = [](Ledger& l) { l.Balance(Alice(), Coins(50)); },
              .want = "address " + A + " balance ㄜ5:249 not enough， need ㄜ1:250."},
        });
}

TEST_F(LendingRules, BitcoinLendingPrice) {
    // 100 coins with 10-block periods from height 1000.
    struct Row {
        uint64_t height;
        Bytes21 redeemer;
        std::string want;  // "phase due", or the error
    };
    const std::string A = Alice().ToReadable();
    // The borrower alone may redeem up to 1010, and anyone up to 1020 at the full 100 coins. From
    // 1021 the price falls with every block and not every period: 100 - (1033 - 1020) = 87. At
    // 1120 it reaches 0 and stays there, where a diamond lending stops at a floor near the loan.
    const std::vector<Row> rows = {
        {1000, Alice(), "1 ㄜ1:250"},
        {1010, Alice(), "1 ㄜ1:250"},
        {1010, Carol(),
         "It can only be redeemed privately by the mortgagor " + A + " before the blockheight 1010"},
        {1011, Carol(), "2 ㄜ1:250"},
        {1020, Carol(), "2 ㄜ1:250"},
        {1021, Carol(), "3 ㄜ99:248"},
        {1033, Carol(), "3 ㄜ87:248"},
        {1070, Carol(), "3 ㄜ5:249"},
        {1119, Carol(), "3 ㄜ1:248"},
        {1120, Carol(), "3 ㄜ0:0"},
        {90000, Carol(), "3 ㄜ0:0"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.height);
        auto quote =
            CalculationBitcoinSystemLendingRedeemAmount(r.redeemer, Alice(), Coins(100), 10, 1000, r.height);
        EXPECT_EQ(
            quote.ok() ? std::to_string(quote->phase) + " " + quote->due.ToFinString() : quote.error().text(),
            r.want);
    }
}

// ---- User lending

const Bytes17 kUsrId = Id<17>(0x19, 0x91);
const std::string kUsrHex = "19" + Repeat("11", 15) + "91";
// User lendings accept this form, where normalising would give ㄜ1:250, and the record must keep it
// as written. An action that normalised the amount on the way would fail the comparison of writes.
const Amount kHundredCoins = Raw(248, 1, {100});  // as a wallet writes it, not normalised

// Created at 100 and expiring at 110, between Alice and Bob. The two flags decide who may redeem
// after expiry; the satoshi and the names together are the pledge, and either may be empty.
stores::UserLending UserLending(bool overtime, bool is_public, fields::SatoshiVariation satoshi,
                                std::vector<std::string_view> names) {
    stores::UserLending r;
    r.IsRedemptionOvertime = overtime;
    r.IsPublicRedeemable = is_public;
    r.CreateBlockHeight = 100;
    r.ExpireBlockHeight = 110;
    r.MortgagorAddress = Alice();
    r.LenderAddress = Bob();
    r.MortgageBitcoin = satoshi;
    r.MortgageDiamondList = List(std::move(names));
    r.LoanTotalAmount = kHundredCoins;
    r.AgreedRedemptionAmount = Coins(110);
    r.PreBurningInterestAmount = Coins(1);
    return r;
}

TEST_F(LendingRules, UserLendingCreate) {
    const std::string A = Alice().ToReadable();
    const std::string B = Bob().ToReadable();
    Action_19_UsersLendingCreate base;
    base.LendingID = kUsrId;
    base.IsPublicRedeemable = true;
    base.AgreedExpireBlockHeight = 110;  // the least: 100 + 10
    base.MortgagorAddress = Alice();
    base.LenderAddress = Bob();
    base.MortgageBitcoin = fields::SatoshiVariation::Of(100000000);
    base.MortgageDiamondList = List({D1});
    base.LoanTotalAmount = kHundredCoins;
    base.AgreedRedemptionAmount = Coins(110);
    // A hundredth is taken by lowering the unit by two and keeping the numeral: ㄜ100:248 becomes
    // ㄜ100:246, which is 1 coin.
    base.PreBurningInterestAmount = Fin("ㄜ100:246");  // a hundredth of the loan
    auto ledger = [](Ledger& l) {
        // Alice starts without coins, so the loan is all she has afterwards, and Bob's 1000 coins
        // pay for everything. The bitcoin slot is left at zero and the other three are not.
        l.Balance(Alice(), Amount{}, 500000000, 3)
            .Diamond(D1, Alice(), 0)
            .Diamond(D2, Alice(), 0)
            .Diamond(D3, Bob(), 0)
            .Diamond(D4, Alice(), stores::DiamondStatusLendingSystem)
            .Balance(Bob(), Coins(1000))
            .Supply(TotalSupply::kUsrlendMortgageDiamondCount, 2)
            .Supply(TotalSupply::kUsrlendLoanTvrCount, 10)
            .Supply(TotalSupply::kUsrlendBurningInterest, 1);
    };
    // The loan paid and the interest burned by Bob; Alice keeps `satoshi` and `diamonds`.
    auto lent = [](fields::SatoshiVariation pledge, std::vector<std::string_view> names, uint64_t satoshi,
                   uint32_t diamonds) {
        return [=](Ledger& l) {
            // The diamonds stay Alice's but get the user lending status, which differs from the
            // one for system lending. Each kind of redemption insists on its own status.
            for (auto n : names) l.Diamond(n, Alice(), stores::DiamondStatusLendingOtherUser);
            auto r = UserLending(false, true, pledge, names);
            // Worth the same as the helper's Coins(1) but in another form. The record keeps the
            // form the action carried, so the helper's value would not match.
            r.PreBurningInterestAmount = Fin("ㄜ100:246");
            // Bob's 1000 coins lose 1 of interest and then 100 of loan, leaving 899. The interest
            // goes first: with 50 coins he is told that he holds 49 and needs 100.
            l.Balance(Alice(), Coins(100), satoshi, diamonds)
                .Balance(Bob(), Coins(899))
                .Put(kUsrId, r)
                .Supply(TotalSupply::kUsrlendLoanTvrCount, 110)
                .Supply(TotalSupply::kUsrlendBurningInterest, 2);
            if (!names.empty()) l.Supply(TotalSupply::kUsrlendMortgageDiamondCount, 2 + names.size());
            // The flag decides, not the amount, so a pledge of 0 satoshi also passes through here.
            // This slot counts satoshi, while the pledge slot of the bitcoin system lending counts
            // portions.
            if (pledge.NotEmpty.value) {
                l.Supply(TotalSupply::kUsrlendMortgageBitcoinCount,
                         static_cast<double>(pledge.ValueSAT.value));
            }
        };
    };
    using C = Case<Action_19_UsersLendingCreate>;
    Run<Action_19_UsersLendingCreate>(
        base, 100, ledger,
        {
            C{.name = "switch off", .want = "mainnet not yet", .development = false},
            C{.name = "lending to oneself",
              .edit = [](auto& a) { a.LenderAddress = Alice(); },
              .want = "Cannot lending to myself."},
            C{.name = "loan numeral of five bytes",
              .edit = [](auto& a) { a.LoanTotalAmount = kFiveByteCoins; },
              .want = "Amount <ㄜ4,294,967,296:248> byte length is too long."},
            C{.name = "every length is tested before any sign",
              .edit =
                  [](auto& a) {
                      // The loan is empty and the interest too long. The length error must come
                      // out although the loan stands first, so the lengths of all amounts are
                      // tested before any of them is checked for being empty.
                      a.LoanTotalAmount = Amount{};
                      a.PreBurningInterestAmount = kFiveByteCoins;
                  },
              .want = "Amount <ㄜ4,294,967,296:248> byte length is too long."},
            C{.name = "empty loan (length byte 0)",
              .edit = [](auto& a) { a.LoanTotalAmount = Raw(248, 0, {}); },
              .want = "Amount cannot be empty."},
            C{.name = "agreed amount of unit 0",
              .edit = [](auto& a) { a.AgreedRedemptionAmount = Raw(0, 1, {5}); },
              .want = "Amount cannot be empty."},
            C{.name = "negative interest",
              .edit = [](auto& a) { a.PreBurningInterestAmount = Coins(-1); },
              .want = "Amount <ㄜ-1:248> cannot be negative."},
            C{.name = "id with a zero first byte",
              .edit = [](auto& a) { a.LendingID = Id<17>(0, 1); },
              .want = "User Lending Id format error."},
            C{.name = "id taken",
              .setup = [](Ledger& l) { l.Put(kUsrId, UserLending(false, false, {}, {D2})); },
              .want = "User Lending <" + kUsrHex + "> already exist."},
            C{.name = "nothing pledged",
              .edit =
                  [](auto& a) {
                      // Clearing the flag is what makes the satoshi side empty. With the flag set
                      // and 0 satoshi, the same empty list of diamonds is accepted.
                      a.MortgageBitcoin = fields::SatoshiVariation::Empty();
                      a.MortgageDiamondList = List({});
                  },
              .want = "Mortgage diamond and bitcoin cannot be empty at the same time"},
            C{.name = "expiry a block short",
              .edit = [](auto& a) { a.AgreedExpireBlockHeight = 109; },
              .want = "AgreedExpireBlockHeight 109 is too short, must over than 110."},
            C{.name = "count above the names",
              .edit = [](auto& a) { a.MortgageDiamondList.Count = 2; },
              .want = "Diamonds quantity error"},
            C{.name = "201 names",
              .edit = [](auto& a) { a.MortgageDiamondList = Copies(D1, 201); },
              .want = "Diamonds quantity cannot over 200"},
            C{.name = "unknown diamond",
              .edit =
                  [](auto& a) {
                      a.MortgageDiamondList = List({D1, kUnknown});
                  },
              .want = "Diamond <KKKKKK> not find."},
            C{.name = "the lender's diamond",
              .edit = [](auto& a) { a.MortgageDiamondList = List({D3}); },
              .want = "Diamond <BSZNWT> not belong to address '" + A + "'"},
            C{.name = "diamond pledged to the system",
              .edit = [](auto& a) { a.MortgageDiamondList = List({D4}); },
              .want = "Diamond <TYUIAH> has been mortgaged."},
            C{.name = "same diamond twice",
              .edit =
                  [](auto& a) {
                      // The second D1 is reported as mortgaged already. Otherwise the supply slot
                      // would count the diamond twice and the redemption would have to free it
                      // twice.
                      a.MortgageDiamondList = List({D1, D1});
                  },
              .want = "Diamond <WTYUIA> has been mortgaged."},
            C{.name = "satoshi short",
              .edit = [](auto& a) { a.MortgageBitcoin = fields::SatoshiVariation::Of(600000000); },
              .want = "address " + A + " satoshi 500000000 not enough, need more 600000000."},
            C{.name = "interest below a hundredth",
              .edit = [](auto& a) { a.PreBurningInterestAmount = Fin("ㄜ99:246"); },
              .want = "PreBurningInterestAmount <ㄜ99:246> can not less than <ㄜ100:246>"},
            C{.name = "loan of unit 3: a hundredth is unit 1",
              .edit =
                  [](auto& a) {
                      // ㄜ5:3 lowered by two units gives ㄜ5:1, the smallest unit that can result.
                      // The interest of ㄜ4:1 is just below it.
                      a.LoanTotalAmount = Raw(3, 1, {5});
                      a.PreBurningInterestAmount = Raw(1, 1, {4});
                  },
              .want = "PreBurningInterestAmount <ㄜ4:1> can not less than <ㄜ5:1>"},
            C{.name = "loan of unit 2: the interest is at least the loan",
              .edit =
                  [](auto& a) {
                      // Lowering unit 2 by two would give unit 0, which the rules read as an empty
                      // amount. The hundredth is therefore not taken, and the interest must reach
                      // the whole loan.
                      a.LoanTotalAmount = Raw(2, 1, {5});
                      a.PreBurningInterestAmount = Raw(2, 1, {4});
                  },
              .want = "PreBurningInterestAmount <ㄜ4:2> can not less than <ㄜ5:2>"},
            C{.name = "lender pays the interest, then lacks the loan",
              .setup = [](Ledger& l) { l.Balance(Bob(), Coins(50)); },
              .want = "address " + B + " balance ㄜ49:248 not enough， need ㄜ100:248."},
            C{.name = "pledges satoshi and a diamond at the least expiry",
              .wrote = lent(fields::SatoshiVariation::Of(100000000), {D1}, 400000000, 2)},
            C{.name = "pledges satoshi only",
              .edit = [](auto& a) { a.MortgageDiamondList = List({}); },
              .wrote = lent(fields::SatoshiVariation::Of(100000000), {}, 400000000, 3)},
            C{.name = "a set satoshi flag with 0 satoshi is a pledge",
              .edit =
                  [](auto& a) {
                      // The rule asks whether the flag is set, so this lending has a pledge even
                      // though nothing can be taken from it. Alice keeps all 500,000,000 satoshi.
                      a.MortgageBitcoin = fields::SatoshiVariation::Of(0);
                      a.MortgageDiamondList = List({});
                  },
              .wrote = lent(fields::SatoshiVariation::Of(0), {}, 500000000, 3)},
        });
}

TEST_F(LendingRules, UserLendingRansom) {
    const std::string A = Alice().ToReadable();
    const std::string B = Bob().ToReadable();
    Action_20_UsersLendingRansom base;
    base.LendingID = kUsrId;
    base.RansomAmount = Coins(110);
    const auto pledge = fields::SatoshiVariation::Of(100000000);
    // Expires at 110; the flags vary by case.
    auto with = [=](bool overtime, bool is_public) {
        // Used twice over: the table's ledger puts the lending with both flags off, and a case
        // puts it again with other flags, replacing the first.
        return [=](Ledger& l) { l.Put(kUsrId, UserLending(overtime, is_public, pledge, {D1})); };
    };
    auto ledger = [=](Ledger& l) {
        with(false, false)(l);
        l.Diamond(D1, Alice(), stores::DiamondStatusLendingOtherUser)
            .Balance(Alice(), Coins(200), 0, 1)
            .Balance(Bob(), Amount{})
            .Balance(Carol(), Coins(200));
    };
    // The pledge handed to the redeemer, who is left with `left` coins; `paid` reaches the lender.
    auto redeemed = [=](bool overtime, bool is_public, const Bytes21& redeemer, uint64_t height, Amount paid,
                        Amount left, uint32_t diamonds) {
        // The agreed 110 coins go to the lender and are not burned, unlike the ransom of a system
        // lending. No supply slot is expected here, so a redemption must leave the totals of user
        // lending as they were.
        return [=](Ledger& l) {
            auto r = UserLending(overtime, is_public, pledge, {D1});
            EXPECT_FALSE(r.SetRansomedStatus(height, paid, redeemer).failed());
            // Diamond and satoshi go to the redeemer, so Alice loses both for good when Bob or
            // Carol redeems. Alice and Carol are left with 200 - 110 = 90 coins.
            l.Diamond(D1, redeemer, 0).Put(kUsrId, r).Balance(redeemer, left, 100000000, diamonds);
            // Balance replaces a record, so writing Bob a second time would wipe out the pledge he
            // has just received. He redeems for nothing, so there is no payment to add.
            if (redeemer != Bob()) l.Balance(Bob(), paid);
        };
    };
    using C = Case<Action_20_UsersLendingRansom>;
    // 110 is the expiry height and still belongs to the mortgagor alone. From 111 the lender may
    // take the pledge for nothing, the mortgagor needs either flag, and a third party needs the
    // public one. A private lending turns a third party away with the same text before and after
    // expiry.
    Run<Action_20_UsersLendingRansom>(
        base, 110, ledger,
        {
            C{.name = "switch off", .want = "mainnet not yet", .development = false},
            C{.name = "id with a zero last byte",
              .edit = [](auto& a) { a.LendingID = Id<17>(1, 0); },
              .want = "User Lending Id format error."},
            C{.name = "unknown id",
              .edit = [](auto& a) { a.LendingID = Id<17>(0x19, 0x92); },
              .want = "User Lending <19" + Repeat("11", 15) + "92> not exist."},
            C{.name = "redeemed already",
              .setup =
                  [=](Ledger& l) {
                      // Redeemed at 105 and tried again at 110 by the mortgagor, who would
                      // otherwise be allowed to. The mark in the record is what stops the second
                      // payment.
                      auto r = UserLending(false, false, pledge, {D1});
                      EXPECT_FALSE(r.SetRansomedStatus(105, Coins(110), Alice()).failed());
                      l.Put(kUsrId, r);
                  },
              .want = "User Lending <" + kUsrHex + "> has been redeemed."},
            // Who may redeem.
            C{.name = "third party, private lending, before expiry",
              .main = Carol(),
              .height = 105,
              .want = "Public redeemable not open."},
            C{.name = "third party, private lending, after expiry",
              .main = Carol(),
              .height = 111,
              .want = "Public redeemable not open."},
            C{.name = "third party, public lending, at expiry",
              .setup = with(false, true),
              .main = Carol(),
              .want = "only " + A + " can do redeem before height 110."},
            C{.name = "lender at expiry",
              .edit = [](auto& a) { a.RansomAmount = Amount{}; },
              .main = Bob(),
              .want = "only " + A + " can do redeem before height 110."},
            C{.name = "mortgagor at expiry without permissions",
              .wrote = redeemed(false, false, Alice(), 110, Coins(110), Coins(90), 2)},
            C{.name = "mortgagor after expiry without permissions",
              .height = 111,
              .want = "only " + B + " can do redeem after height 110."},
            C{.name = "mortgagor after expiry with overtime",
              .setup = with(true, false),
              .height = 111,
              .wrote = redeemed(true, false, Alice(), 111, Coins(110), Coins(90), 2)},
            C{.name = "mortgagor after expiry with public redemption",
              .setup = with(false, true),
              .height = 111,
              .wrote = redeemed(false, true, Alice(), 111, Coins(110), Coins(90), 2)},
            C{.name = "lender after expiry, for nothing",
              .edit = [](auto& a) { a.RansomAmount = Amount{}; },
              .main = Bob(),
              .height = 111,
              .wrote = redeemed(false, false, Bob(), 111, Amount{}, Amount{}, 1)},
            C{.name = "lender after expiry, paying",
              .edit = [](auto& a) { a.RansomAmount = Coins(1); },
              .main = Bob(),
              .height = 111,
              .want = "Ransom amount must be zore but got ㄜ1:248 with lender address " + B + " do redeem"},
            C{.name = "third party after expiry of a public lending",
              .setup = with(false, true),
              .main = Carol(),
              .height = 111,
              .wrote = redeemed(false, true, Carol(), 111, Coins(110), Coins(90), 1)},
            C{.name = "third party paying less than agreed",
              .edit = [](auto& a) { a.RansomAmount = Coins(109); },
              .setup = with(false, true),
              .main = Carol(),
              .height = 111,
              .want = "Ransom amount cannot less than ㄜ11:249 but got ㄜ109:248."},
            // The payment and the pledge.
            C{.name = "mortgagor short of coins",
              .setup = [](Ledger& l) { l.Balance(Alice(), Coins(100), 0, 1); },
              .want = "address " + A + " balance ㄜ1:250 not enough， need ㄜ11:249."},
            C{.name = "a diamond no longer pledged",
              .setup = [](Ledger& l) { l.Diamond(D1, Alice(), 0); },
              .want = "diamond <WTYUIA> status is not [stores.DiamondStatusLendingOtherUser]."},
            C{.name = "a diamond with another owner",
              .setup = [](Ledger& l) { l.Diamond(D1, Carol(), stores::DiamondStatusLendingOtherUser); },
              .want = "diamond <WTYUIA> not belong to address " + A},
            C{.name = "a diamond without record",
              .setup = [=](Ledger& l) { l.Put(kUsrId, UserLending(false, false, pledge, {kUnknown})); },
              .want = "diamond <KKKKKK> not find."},
            C{.name = "satoshi only, taken by the lender",
              .edit = [](auto& a) { a.RansomAmount = Amount{}; },
              .setup = [=](Ledger& l) { l.Put(kUsrId, UserLending(false, false, pledge, {})); },
              .main = Bob(),
              .height = 111,
              .wrote =
                  [=](Ledger& l) {
                      // With no diamonds in the pledge, the satoshi alone change hands and Bob's
                      // diamond count stays 0. No diamond record is expected among the writes.
                      auto r = UserLending(false, false, pledge, {});
                      EXPECT_FALSE(r.SetRansomedStatus(111, Amount{}, Bob()).failed());
                      l.Put(kUsrId, r).Balance(Bob(), Amount{}, 100000000);
                  }},
        });
}

// ---- Pledge round trip

// A diamond goes free -> system lending -> free -> user lending -> free through real applications, and
// while pledged in one kind it cannot be pledged in the other.
TEST_F(LendingRules, PledgedDiamondsComeBackFree) {
    SetDevelopment(true);
    FakeBlockStore store;
    ASSERT_FALSE(state->SetBlockStore(&store).failed());
    Ledger start(*state, &store);
    start.Balance(Alice(), Coins(100), 0, 2)
        .Diamond(D1, Alice(), 0)
        .Mined(D1, 1, 10)
        .Diamond(D2, Alice(), 0)
        .Mined(D2, 2, 20)
        .Balance(Bob(), Coins(1000));

    // Applies at `height` to a child that is merged on success; gives the error text.
    auto step = [&](uint64_t height, const Bytes21& main, interfaces::ActionPtr action) {
        // The height is set on the child, as every step has its own. Unlike in Run, a success is
        // merged, so the order of the calls below matters.
        auto child = state->ForkMem();
        child->SetPendingBlockHeight(height);
        std::string err = Apply(*child, main, std::move(action));
        if (err.empty()) child->Merge();
        return err;
    };
    auto status = [&](std::string_view name) {
        auto d = state->Diamond(Name(name));
        // -1 stands for a failed read or a missing record. A status is one unsigned byte, so it
        // cannot be mistaken for a real one.
        return d.ok() && *d ? static_cast<int>((*d)->Status.value) : -1;
    };
    // Takes the id as a parameter because a redeemed lending keeps its id, so a second pledge
    // needs a new one.
    auto system_pledge = [](const Bytes14& id) {
        auto a = std::make_unique<Action_15_DiamondsSystemLendingCreate>();
        a->LendingID = id;
        a->MortgageDiamondList = List({D1, D2});
        a->LoanTotalAmount = Coins(30);
        a->BorrowPeriod = 1;
        return a;
    };
    auto system_redeem = [] {
        auto a = std::make_unique<Action_16_DiamondsSystemLendingRansom>();
        a->LendingID = kDmdId;
        a->RansomAmount = Fin("ㄜ3,015:246");  // 30 coins and 0.5% for one period
        return a;
    };
    auto user_pledge = [] {
        auto a = std::make_unique<Action_19_UsersLendingCreate>();
        a->LendingID = kUsrId;
        // Far enough ahead that the redemption at 120 still falls to the mortgagor without either
        // flag being set.
        a->AgreedExpireBlockHeight = 200;
        a->MortgagorAddress = Alice();
        a->LenderAddress = Bob();
        a->MortgageDiamondList = List({D1, D2});
        a->LoanTotalAmount = Coins(100);
        a->AgreedRedemptionAmount = Coins(110);
        a->PreBurningInterestAmount = Coins(1);
        return a;
    };
    auto user_redeem = [] {
        auto a = std::make_unique<Action_20_UsersLendingRansom>();
        a->LendingID = kUsrId;
        a->RansomAmount = Coins(110);
        return a;
    };

    ASSERT_EQ(step(100, Alice(), system_pledge(kDmdId)), "");
    EXPECT_EQ(status(D1), stores::DiamondStatusLendingSystem);
    // A pledged diamond leaves the balance count although Alice remains its owner. It is the
    // status that keeps her from pledging it again.
    EXPECT_EQ(state->BalanceOf(Alice()).Diamond.value, 0u);
    EXPECT_EQ(step(101, Alice(), user_pledge()), "Diamond <WTYUIA> has been mortgaged.");

    // Block 105 lies inside the one private period, which ends at 110. Alice pays 30.15 coins out
    // of the 130 she holds with the loan and is left with 99.85.
    ASSERT_EQ(step(105, Alice(), system_redeem()), "");
    EXPECT_EQ(status(D1), stores::DiamondStatusNormal);
    EXPECT_EQ(status(D2), stores::DiamondStatusNormal);
    EXPECT_EQ(state->BalanceOf(Alice()).Diamond.value, 2u);
    EXPECT_EQ(step(106, Alice(), system_redeem()), "Diamond Lending <" + kDmdHex + "> has been redeemed.");

    ASSERT_EQ(step(110, Alice(), user_pledge()), "");
    EXPECT_EQ(status(D2), stores::DiamondStatusLendingOtherUser);
    // Uses a fresh id on purpose: kDmdId still belongs to the redeemed lending and would be
    // refused as taken before any diamond was looked at.
    EXPECT_EQ(step(111, Alice(), system_pledge(Id<14>(0x0d, 0x0f))),
              "Diamond <WTYUIA> has been mortgaged and cannot be transferred.");

    // Alice can pay the 110 coins because she kept the loan: 99.85 + 100 = 199.85 before the
    // payment and 89.85 after it.
    ASSERT_EQ(step(120, Alice(), user_redeem()), "");
    EXPECT_EQ(status(D1), stores::DiamondStatusNormal);
    EXPECT_EQ(status(D2), stores::DiamondStatusNormal);
    EXPECT_EQ(state->BalanceOf(Alice()).Diamond.value, 2u);
    EXPECT_EQ(step(121, Alice(), user_redeem()), "User Lending <" + kUsrHex + "> has been redeemed.");

    auto supply = state->ReadTotalSupply();
    ASSERT_TRUE(supply.ok());
    // Two diamonds were added at the pledge and two taken off at the redemption. The refused
    // attempts at 101, 106 and 111 must not have moved any total.
    EXPECT_EQ(supply->Get(TotalSupply::kSyslendDiamondInPledge), 0);
    // The expected value goes through the same ToMei conversion as the payment, because 30.15 has
    // no exact double and a literal could differ in the last bit.
    EXPECT_EQ(supply->Get(TotalSupply::kSyslendDiamondRepayTvrCount), Fin("ㄜ3,015:246").ToMei());
    EXPECT_EQ(supply->Get(TotalSupply::kUsrlendMortgageDiamondCount), 2);  // counts pledges, never returns
}

}  // namespace
}  // namespace tevrin::core::actions
