// The diamond rules: creation (4) with its mining checks, record, price and gene, and the two transfers
// (5, 6), each with its checks in order and what it writes.
#include "core/actions/diamond_actions.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "carrier_transaction.hpp"
#include "core/fields/amount.hpp"
#include "core/stores/diamond.hpp"
#include "core/stores/diamond_smelt.hpp"
#include "core/stores/total_supply.hpp"
#include "support/hex.hpp"
#include "support/keys.hpp"
#include "support/ledger_test.hpp"
#include "vexlo/hashes/sha3_256.hpp"

namespace tevrin::core::actions {
namespace {

using fields::Bytes21;
using fields::Bytes32;
using fields::Bytes6;
using stores::DiamondSmelt;
using stores::TotalSupply;
using testing::Hex;
using testing::MemChainState;
using testing::StateDump;
using testing::TestAddress;

// Create always claims this name, so an attempt result must end in these six letters to pass the
// name check.
constexpr char kName[] = "WTYUIA";
// Ten zeros and six letters, sixteen characters in all. The cases with nine zeros or with a zero
// among the letters are refused as no diamond.
constexpr char kNaming[] = "0000000000WTYUIA";  // a result text that names kName

Bytes6 Name(const std::string& text) { return Bytes6(sys::AsBytes(text)); }
// Different fill bytes keep the block hashes, the previous hash and the message distinguishable
// when a check fails.
Bytes32 Filled32(uint8_t b) {
    Bytes32 h;
    h.bytes.fill(b);
    return h;
}

// A vexlo hash whose bytes 20 to 30 end in the digits 0 to a and whose last byte is ff; the rest 0, which
// meets every difficulty the tests use.
vexlo::Hash32 PatternHash() {
    // The high half of bytes 20 to 30 is 1 throughout, so a gene that took the wrong half of a
    // byte would show ones instead of the run 0 to a.
    vexlo::Hash32 h{};
    for (size_t i = 20; i <= 30; ++i) h[i] = static_cast<uint8_t>(0x10 + (i - 20));
    h[31] = 0xff;
    return h;
}
// Its gene for a result naming WTYUIA, by hand: ff, then the digits 012345 | 0123456789a | 0.
constexpr char kPatternGene[] = "ff0123450123456789a0";

// Holds copies of the byte ranges, so a test can compare them after the rule has returned.
struct SeenAttempt {
    uint32_t number = 0;
    sys::Bytes prev, nonce, address, message;
};

// The diamond attempt returns `attempt` and notes what it was asked.
void UseAttempt(const vexlo::DiamondAttempt& attempt, SeenAttempt* seen = nullptr) {
    // The attempt is captured by value but `seen` only as a pointer, so its target must outlive
    // every create run while this function is installed. It stays installed until the next
    // UseAttempt or the fixture's destructor.
    SetDiamondAttemptFunction([attempt, seen](uint32_t number, auto prev, auto nonce, auto address,
                                              auto message) {
        if (seen) {
            *seen = {number, sys::Bytes(prev.begin(), prev.end()), sys::Bytes(nonce.begin(), nonce.end()),
                     sys::Bytes(address.begin(), address.end()), sys::Bytes(message.begin(), message.end())};
        }
        return attempt;
    });
}

// Only byte 0 of the hash varies, which is enough to cross the difficulty limit: for number 3277
// the value 254 passes and 255 fails. The default 0 keeps difficulty out of the other cases.
vexlo::DiamondAttempt Attempt(std::string result, uint8_t hash0 = 0) {
    vexlo::DiamondAttempt a;
    a.hash = PatternHash();
    a.hash[0] = hash0;
    a.result = std::move(result);
    return a;
}

// Sets just the fields that the next create is checked against. An all-zero `block_hash` makes a
// record that does not know its block yet.
DiamondSmelt Smelt(const std::string& name, uint32_t number, const Bytes32& block_hash) {
    DiamondSmelt d;
    d.Diamond = Name(name);
    d.Number = number;
    d.ContainBlockHash = block_hash;
    return d;
}

// The message is filled in for every number, even those that do not carry one, so CreateWrites can
// show that the rule leaves it out up to 20000.
std::unique_ptr<Action_4_DiamondCreate> Create(uint32_t number, const Bytes32& prev, const Bytes21& miner) {
    auto a = std::make_unique<Action_4_DiamondCreate>();
    a->Diamond = Name(kName);
    a->Number = number;
    a->PrevHash = prev;
    a->Nonce.bytes = {1, 2, 3, 4, 5, 6, 7, 8};
    a->Address = miner;
    a->CustomMessage = Filled32(0x4d);
    return a;
}

// What a failed rule left in its layer, less what the test put there itself.
StateDump Leftover(MemChainState& layer) {
    // Setting the pending height and hash writes entries into the same layer the rule writes to.
    // Without removing them, a rule that wrote nothing would still not compare equal to an empty
    // dump.
    StateDump wrote = layer.OwnWrites();
    wrote.erase("pending_height");
    wrote.erase("pending_hash");
    return wrote;
}

class DiamondRules : public testing::LedgerTest {
  protected:
    // The attempt function is shared beyond one test. Clearing it here keeps a replacement, and
    // any pointer it captured, from reaching the next test, and CreateUsesVexloByDefault depends
    // on it being clear.
    ~DiamondRules() override { SetDiamondAttemptFunction(nullptr); }

    const Bytes21 miner = TestAddress(1);
    const Bytes32 block_a = Filled32(0xa1);  // the block that holds the latest diamond
    const Bytes32 pending_hash = Filled32(0xbb);
};

// Order is proved by cases that break two rules at once: the expected text is that of the check
// that must run first. A refused create must leave its layer empty, and an accepted one must have
// stored both the owner and the latest diamond.
TEST_F(DiamondRules, CreateChecksInOrder) {
    // One find that passes every check; each case changes what it names.
    struct Setup {
        bool development = false;
        uint64_t height = 5;
        int extra_actions = 0;
        // Left empty, no diamond exists yet, and only number 1 can be created.
        std::optional<DiamondSmelt> latest;
        uint32_t number = 1;
        Bytes32 prev;
        std::string result = kNaming;
        uint8_t hash0 = 0;
        bool name_taken = false;
        bool already_pending = false;
    };
    struct Case {
        std::string name;
        std::function<void(Setup&)> change;
        std::string want;
    };
    const Bytes32 other = Filled32(0x77);
    // The latest diamond is number n in block_a, and the action follows it.
    auto after = [&](uint32_t n) {
        // `n` is copied because the returned function runs long after `after` has returned and its
        // parameter is gone.
        return [&, n](Setup& s) {
            s.latest = Smelt("ZZZZZZ", n, block_a);
            s.number = n + 1;
            s.prev = block_a;
        };
    };
    auto and_then = [](std::function<void(Setup&)> first, std::function<void(Setup&)> second) {
        // Both functions are copied for the same reason. The second runs last and overrides the
        // first: after(4) sets number 5, then the skipping case turns it into 6.
        return [=](Setup& s) {
            first(s);
            second(s);
        };
    };
    const std::vector<Case> cases = {
        {"number 1 without a latest diamond takes any previous hash", [&](Setup& s) { s.prev = other; }, ""},
        {"two actions", [](Setup& s) { s.extra_actions = 1; },
         "Diamond create tx need only one action but got 2 actions."},
        {"height not a multiple of 5, before the latest diamond is read",
         [](Setup& s) {
             // Two faults at once: 7 is no multiple of 5, and number 9 has no latest diamond to
             // follow. The height text must win.
             s.height = 7;
             s.number = 9;
         },
         "{BACKTOPOOL} Diamond must be in block height multiple of 5."},
        {"height 10", [](Setup& s) { s.height = 10; }, ""},
        {"number 2 without a latest diamond", [](Setup& s) { s.number = 2; },
         "Cannot ReadLastestDiamond() to get last diamond of act.Number > 1."},
        {"latest diamond without its block",
         and_then(after(4), [](Setup& s) { s.latest->ContainBlockHash = Bytes32{}; }),
         "lastdiamond.ContainBlockHash is nil."},
        {"previous hash differs", and_then(after(4), [&](Setup& s) { s.prev = other; }),
         "Diamond prev hash must be <" + block_a.ToHex() + "> but got <" + other.ToHex() + ">."},
        {"number skips one", and_then(after(4), [](Setup& s) { s.number = 6; }),
         "Diamond number must be <5> but got <6>."},
        {"number repeats", and_then(after(4), [](Setup& s) { s.number = 4; }),
         "Diamond number must be <5> but got <4>."},
        {"follows the latest diamond", after(4), ""},
        {"nine zeros", [](Setup& s) { s.result = "000000000WTYUIAH"; },
         "String <000000000WTYUIAH> is not diamond."},
        {"a zero in the name", [](Setup& s) { s.result = "0000000000WTYUI0"; },
         "String <0000000000WTYUI0> is not diamond."},
        {"another name", [](Setup& s) { s.result = "0000000000WTYUIH"; },
         "Diamond need <WTYUIA> but got <WTYUIH>"},
        {"another name before the difficulty",
         and_then(after(3276),
                  [](Setup& s) {
                      // after(3276) makes this number 3277, where hash byte 255 misses the
                      // difficulty. The wrong name must still be the fault reported.
                      s.result = "0000000000WTYUIH";
                      s.hash0 = 255;
                  }),
         "Diamond need <WTYUIA> but got <WTYUIH>"},
        {"difficulty of 3277 not met", and_then(after(3276), [](Setup& s) { s.hash0 = 255; }),
         "Diamond difficulty not meet the requirements."},
        {"difficulty of 3277 just met", and_then(after(3276), [](Setup& s) { s.hash0 = 254; }), ""},
        {"name taken, before the pending diamond",
         [](Setup& s) {
             // The stored name and the pending diamond would each refuse this create; the name is
             // looked up first.
             s.name_taken = true;
             s.already_pending = true;
         },
         "Diamond <WTYUIA> already exist."},
        {"a diamond already in the block",
         [](Setup& s) {
             // 15 passes the height check and differs from the default 5, so the text proves that
             // the real height is printed.
             s.height = 15;
             s.already_pending = true;
         },
         "This block height:15 has already exist diamond:<ZZZZZZ> ."},
        {"development switch skips every check",
         and_then(after(4),
                  [](Setup& s) {
                      // Nearly every check above would refuse this find. As it is accepted, the
                      // assertions after the loop's early exit also apply: the name stored for
                      // another owner now belongs to the miner, and the latest number jumps from 4
                      // to 9.
                      s.development = true;
                      s.height = 7;
                      s.extra_actions = 1;
                      s.latest->ContainBlockHash = Bytes32{};
                      s.number = 9;
                      s.result = "0000000000HHHHHH";
                      s.hash0 = 255;
                      s.name_taken = true;
                      s.already_pending = true;
                  }),
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Setup s;
        c.change(s);
        // Set for every case, so no case inherits the switch from the one before it.
        SetDevelopment(s.development);
        // Earlier records go into the root and the rule runs on a child, so the child's own writes
        // show what the rule itself did.
        auto root = std::make_shared<MemChainState>();
        if (s.latest) {
            ASSERT_FALSE(root->SetLastestDiamond(*s.latest).failed());
        }
        if (s.name_taken) {
            ASSERT_FALSE(root->DiamondSet(Name(kName), stores::NewDiamond(TestAddress(2))).failed());
        }
        if (s.already_pending) {
            ASSERT_FALSE(root->SetPendingSubmitStoreDiamond(Smelt("ZZZZZZ", 1, {})).failed());
        }
        auto child = root->ForkMem();
        child->SetPendingBlockHeight(s.height);
        child->SetPendingBlockHash(pending_hash);
        UseAttempt(Attempt(s.result, s.hash0));

        testing::CarrierTransaction trs(TestAddress(9));
        // The create must be first, since the front action is the one applied. The extra transfers
        // are blank and never run; they only raise the carrier's action count, as in 1 + 1 for
        // "got 2 actions".
        trs.actions.push_back(Create(s.number, s.prev, miner));
        for (int i = 0; i < s.extra_actions; ++i)
            trs.actions.push_back(std::make_unique<Action_5_DiamondTransfer>());
        interfaces::Action& action = *trs.actions.front();
        action.SetBelongTransaction(&trs);

        EXPECT_EQ(action.WriteinChainState(*child).text(), c.want);
        if (!c.want.empty()) {
            // Each refusal has to come before the first write, so no partial record is left
            // behind.
            EXPECT_EQ(Leftover(*child), StateDump{});
            continue;
        }
        auto owner = child->Diamond(Name(kName));
        ASSERT_TRUE(owner.ok() && owner->has_value());
        // Comparing with a fresh record covers the status as well as the owner.
        EXPECT_EQ(**owner, stores::NewDiamond(miner));
        auto latest = child->ReadLastestDiamond();
        ASSERT_TRUE(latest.ok() && latest->has_value());
        EXPECT_EQ((*latest)->Number.value, s.number);
    }
}

// Two finds in one block: the second meets the first, which has no block hash until the block is
// submitted.
TEST_F(DiamondRules, SecondCreateInOneBlock) {
    auto child = state->ForkMem();
    child->SetPendingBlockHeight(5);
    child->SetPendingBlockHash(pending_hash);
    UseAttempt(Attempt(kNaming));
    // Both creates go to the same child, so the second reads the latest diamond written by the
    // first. Number 2 is the correct successor, which leaves the empty block hash as the first
    // fault met; the repeated name and the pending diamond are checked later.
    for (uint32_t number : {1u, 2u}) {
        const std::string want = number == 1 ? "" : "lastdiamond.ContainBlockHash is nil.";
        EXPECT_EQ(testing::ApplyAlone(Create(number, block_a, miner), *child, TestAddress(9)).text(), want);
    }
}

TEST_F(DiamondRules, CreateWrites) {
    struct Case {
        std::string name;
        uint32_t number;
        std::string fee;  // fin text
        std::string want_offer;
        bool message_carried;
    };
    // The wanted offers are the fee cut to four digits, with one added for each digit dropped.
    // 123456:240 becomes 12346:241, then 1235:242. 99999:244 becomes 10000:245, which is still too
    // long, then 1001:246. 9999:244 already fits and stays as it is.
    const std::vector<Case> cases = {
        {"number 1, no message", 1, "ㄜ123,456:240", "ㄜ1,235:242", false},
        {"number 20000, no message", 20000, "ㄜ9,999:244", "ㄜ9,999:244", false},
        {"number 20001 carries its message", 20001, "ㄜ99,999:244", "ㄜ1,001:246", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto root = std::make_shared<MemChainState>();
        // Number 1 must have no predecessor to work, while a later number is refused without one
        // directly below it and in `block_a`.
        if (c.number > 1) {
            ASSERT_FALSE(root->SetLastestDiamond(Smelt("ZZZZZZ", c.number - 1, block_a)).failed());
        }
        stores::Balance held = stores::NewEmptyBalance();
        // Starting from a filled balance shows that the rule adds to the stored record: diamonds
        // go from 2 to 3 and the satoshi amount survives.
        held.Diamond = 2;
        held.Satoshi = 7;
        ASSERT_FALSE(root->BalanceSet(miner, held).failed());
        auto child = root->ForkMem();
        child->SetPendingBlockHeight(25);
        child->SetPendingBlockHash(pending_hash);
        SeenAttempt seen;
        UseAttempt(Attempt(kNaming), &seen);

        testing::CarrierTransaction trs(TestAddress(9));
        auto fee = fields::NewAmountFromFinString(c.fee);
        ASSERT_TRUE(fee.ok());
        trs.fee = *fee;
        auto create = Create(c.number, block_a, miner);
        trs.actions.push_back(std::move(create));
        trs.actions.front()->SetBelongTransaction(&trs);
        ASSERT_EQ(trs.actions.front()->WriteinChainState(*child).text(), "");

        // The attempt was asked with the action's fields, the message only when carried.
        EXPECT_EQ(seen.number, c.number);
        EXPECT_EQ(seen.prev, block_a.Serialize());
        EXPECT_EQ(seen.nonce, (sys::Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
        EXPECT_EQ(seen.address, miner.Serialize());
        // Up to 20000 the message goes to the attempt as zero bytes, not as 32 zero bytes, which
        // would be different input.
        EXPECT_EQ(seen.message, c.message_carried ? Filled32(0x4d).Serialize() : sys::Bytes{});

        EXPECT_EQ(child->BalanceOf(miner).Diamond.value, 3u);
        EXPECT_EQ(child->BalanceOf(miner).Satoshi.value, 7u);
        auto latest = child->ReadLastestDiamond();
        auto pending = child->GetPendingSubmitStoreDiamond();
        ASSERT_TRUE(latest.ok() && latest->has_value() && pending.ok() && pending->has_value());
        const DiamondSmelt& d = **latest;
        // The same record must be stored both as the latest diamond and as the block's pending
        // one, so the serialized forms are compared whole and the fields are checked on one of
        // them only.
        EXPECT_EQ(d.Serialize().value(), (*pending)->Serialize().value());
        EXPECT_EQ(d.Diamond, Name(kName));
        EXPECT_EQ(d.Number.value, c.number);
        EXPECT_EQ(d.ContainBlockHeight.value, 25u);
        // Stays zero although the layer has a pending hash set. This zero is what makes a second
        // create in the same block fail.
        EXPECT_EQ(d.ContainBlockHash, Bytes32{});
        // For number 1 there is no latest diamond to take this from, so it has to come from the
        // action's previous hash.
        EXPECT_EQ(d.PrevContainBlockHash, block_a);
        EXPECT_EQ(d.MinerAddress, miner);
        EXPECT_EQ(d.Nonce.bytes, (std::array<uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8}));
        EXPECT_EQ(d.CustomMessage, c.message_carried ? Filled32(0x4d) : Bytes32{});
        // The offer is derived from the carrier's fee, not from a field of the action.
        EXPECT_EQ(d.ApproxFeeOffer.ToFinString(), c.want_offer);
        EXPECT_EQ(d.AverageBidBurnPrice.value, 10);
        // The pending hash is set here, yet the gene is the plain one, because none of these
        // numbers is above 40000.
        EXPECT_EQ(d.VisualGene.ToHex(), kPatternGene);

        auto supply = child->ReadTotalSupply();
        ASSERT_TRUE(supply.ok());
        // The root holds no supply, so 20001 can only result from storing the number itself as the
        // total; adding one per create would give 1.
        EXPECT_EQ(supply->Get(TotalSupply::kMintedDiamond), c.number);
        EXPECT_TRUE(supply->IsMarked(TotalSupply::kMintedDiamond));
    }
}

// Whole coins of burned fees per diamond since burning began, rounded up, kept to 16 bits, never 0.
TEST_F(DiamondRules, AverageBidBurnPrice) {
    struct Case {
        uint32_t number;
        double burned;  // slot 8, whole coins
        int want;       // -1: the conversion fails
    };
    // The divisor is the number minus 30000: 40001 divides by 10001, and 50000 by 20000, so 200000
    // burned coins give 10. At 40000 the price is a flat 10 and the 1e9 burned is ignored. With
    // nothing burned, 40001 gives 0.99999999, cut to 0 and then raised to 1.
    const std::vector<Case> cases = {
        {1, 0, 10},
        {40000, 1e9, 10},
        {40001, 0, 1},
        {40001, 10001, 1},            // 1 + 0.99999999
        {40001, 10002, 2},            // 1.0001 + 0.99999999
        {40001, 30004, 4},            // 3.0001 + 0.99999999
        {50000, 200000, 10},          // 10 + 0.99999999
        {40001, 10001.0 * 65536, 1},  // 65536: low 16 bits 0
        {40001, 10001.0 * 65538, 2},  // 65538 -> 2
        {40001, 1e30, -1},
    };
    // The numbers jump to 40001 and 50000 with no latest diamond stored, which the checks would
    // refuse. The switch skips them, but the price is still computed and written.
    SetDevelopment(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.number) + " " + std::to_string(c.burned));
        auto root = std::make_shared<MemChainState>();
        TotalSupply supply = stores::NewTotalSupplyStoreData();
        supply.DoAdd(TotalSupply::kBurnedFee, c.burned);
        ASSERT_FALSE(root->UpdateSetTotalSupply(supply).failed());
        auto child = root->ForkMem();
        child->SetPendingBlockHeight(5);
        UseAttempt(Attempt(kNaming));
        testing::CarrierTransaction trs(miner);
        trs.actions.push_back(Create(c.number, block_a, miner));
        trs.actions.front()->SetBelongTransaction(&trs);
        const sys::Error err = trs.actions.front()->WriteinChainState(*child);
        // 1e30 divided by 10001 is about 1e26, far above a 64-bit integer. The rule must return an
        // error here instead of storing a wrapped price.
        if (c.want < 0) {
            EXPECT_NE(err.text().find("does not fit a 64-bit integer"), std::string::npos) << err.text();
            continue;
        }
        ASSERT_EQ(err.text(), "");
        auto d = child->ReadLastestDiamond();
        ASSERT_TRUE(d.ok() && d->has_value());
        EXPECT_EQ((*d)->AverageBidBurnPrice.value, c.want);
    }
}

TEST_F(DiamondRules, VisualGene) {
    const vexlo::Hash32 hash = PatternHash();
    const Bytes32 pending_b = Filled32(0xcc);
    // The two carriers differ in their fee alone, so a different gene from the same other inputs
    // can only come from the fee.
    testing::CarrierTransaction cheap(miner), dear(miner);
    cheap.fee = fields::NewAmountByUnit248(1);
    dear.fee = fields::NewAmountByUnit248(2);
    auto gene = [&](const testing::CarrierTransaction& trs, uint32_t number, const std::string& result,
                    const Bytes32& pending) {
        // On an error the helper records a failure and returns an empty text, so the comparisons
        // that follow fail normally and no missing value is read.
        auto g = calculateVisualGeneByDiamondStuffHash(trs, number, hash, result, pending.View());
        EXPECT_TRUE(g.ok()) << g.error().text();
        return g.ok() ? g->ToHex() : std::string();
    };

    // Up to 40000 the gene comes from the hash itself; letters by their place in WTYUIAHXVMEKBSZN.
    struct Fixed {
        std::string result;
        std::string want;
    };
    // Places count from 0, so NZSBKE reads f, e, d, c, b, a. In the last row the final six
    // characters are 0WTYUI, giving 0, 0, 1, 2, 3, 4.
    const std::vector<Fixed> fixed = {
        {kNaming, kPatternGene},
        {"0000000000NZSBKE", "fffedcba0123456789a0"},
        {"00000000000WTYUI", "ff0012340123456789a0"},  // "0" is no letter: digit 0
    };
    for (const Fixed& f : fixed) {
        SCOPED_TRACE(f.result);
        EXPECT_EQ(gene(cheap, 40000, f.result, pending_hash), f.want);
        // Fee and pending hash both change here, and the gene must still match: neither has a say
        // up to number 40000.
        EXPECT_EQ(gene(dear, 40000, f.result, pending_b), f.want);
    }

    // Above 40000 the pending block hash is mixed in; above 41000 the fee's wire form too.
    struct Mixed {
        uint32_t number;
        bool block_matters;
        bool fee_matters;
    };
    // 41000 is the last number without the fee and 41001 the first with it, which pins the limit
    // from both sides.
    for (const Mixed& m :
         std::vector<Mixed>{{40001, true, false}, {41000, true, false}, {41001, true, true}}) {
        SCOPED_TRACE(m.number);
        const std::string base = gene(cheap, m.number, kNaming, pending_hash);
        // Shows that mixing took place at all; the next two checks then change one input each
        // against this base.
        EXPECT_NE(base, kPatternGene);
        EXPECT_EQ(gene(cheap, m.number, kNaming, pending_b) != base, m.block_matters);
        EXPECT_EQ(gene(dear, m.number, kNaming, pending_hash) != base, m.fee_matters);
    }
    // The mixed source is SHA3-256 of the hash, then the pending block hash: its last byte leads the gene.
    std::array<uint8_t, 64> joined;
    // The order matters to the digest: the attempt's hash fills bytes 0 to 31 and the pending
    // block hash bytes 32 to 63. The fee is absent because 40001 is below its limit.
    std::copy(hash.begin(), hash.end(), joined.begin());
    std::copy(pending_hash.bytes.begin(), pending_hash.bytes.end(), joined.begin() + 32);
    uint8_t digest[32];
    vexlo::Sha3_256Digest(joined.data(), joined.size(), digest);
    // Two hex digits are one byte, and digest byte 31 leads the gene just as the ff at byte 31
    // leads the unmixed one.
    EXPECT_EQ(gene(cheap, 40001, kNaming, pending_hash).substr(0, 2),
              sys::ToHex(sys::ByteView(digest + 31, 1)));

    // One hash is a byte short and the other a byte long, each passed for a different parameter.
    // Number 1 does not use the pending hash, yet its length is checked.
    const sys::Bytes short_hash(31, 0);
    const sys::Bytes long_pending(33, 0);
    EXPECT_EQ(calculateVisualGeneByDiamondStuffHash(cheap, 1, short_hash, kNaming, pending_hash.View())
                  .error()
                  .text(),
              "stuffhx and peddingblkhash length must 32");
    EXPECT_EQ(calculateVisualGeneByDiamondStuffHash(cheap, 1, hash, kNaming, long_pending).error().text(),
              "stuffhx and peddingblkhash length must 32");
    // Nine zeros and six letters make 15 characters, one too few.
    EXPECT_EQ(calculateVisualGeneByDiamondStuffHash(cheap, 1, hash, "000000000WTYUIA", pending_hash.View())
                  .error()
                  .text(),
              "diamondstr length must 16");
}

// Without a stand-in the rule runs vexlo's attempt on the action's fields, the message included.
TEST_F(DiamondRules, CreateUsesVexloByDefault) {
    auto child = state->ForkMem();
    child->SetPendingBlockHeight(5);
    // Stored in the root after the fork: the child has no entry of its own and reads through to
    // its parent. Number 20001 is the first that carries its message, so all five inputs reach the
    // attempt.
    ASSERT_FALSE(state->SetLastestDiamond(Smelt("ZZZZZZ", 20000, block_a)).failed());
    testing::CarrierTransaction trs(miner);
    trs.actions.push_back(Create(20001, block_a, miner));
    trs.actions.front()->SetBelongTransaction(&trs);
    const Bytes32 message = Filled32(0x4d);
    const std::array<uint8_t, 8> nonce = {1, 2, 3, 4, 5, 6, 7, 8};
    const vexlo::DiamondAttempt real =
        vexlo::Diamond(20001, block_a.bytes, nonce, miner.bytes, message.View());
    // The expected text is that of the format check, so these inputs must not happen to give a
    // real diamond. The result printed in it then proves that the rule passed on the same inputs
    // as the direct call.
    ASSERT_FALSE(vexlo::IsDiamondHashResultString(real.result).second);
    EXPECT_EQ(trs.actions.front()->WriteinChainState(*child).text(),
              "String <" + real.result + "> is not diamond.");
}

// The action has no sender field: the diamond leaves the main address of the carrying transaction,
// which is why each case is applied with `main` as the carrier's address.
TEST_F(DiamondRules, TransferOne) {
    const Bytes21 main = TestAddress(1);
    const Bytes21 to = TestAddress(2);
    const Bytes21 other = TestAddress(3);
    struct Case {
        std::string name;
        Bytes21 to;
        std::optional<stores::Diamond> record;
        uint32_t main_count;
        std::string want;
        bool after_writes = false;  // fails once the record is written; the caller drops the layer
    };
    auto with = [](uint8_t status, Bytes21 owner) {
        stores::Diamond d = stores::NewDiamond(owner);
        d.Status = status;
        return d;
    };
    // The first case has no record either, so the self-transfer check must come before the lookup.
    // In "count out of step" the record names `main` as owner while its balance holds 0 diamonds;
    // the shortage shows only when the balance is reduced, after the record has changed hands.
    const std::vector<Case> cases = {
        {"to itself, before the record", main, std::nullopt, 1, "Cannot transfer to self."},
        {"missing", to, std::nullopt, 1, "Diamond <WTYUIA> not exist."},
        {"pledged to the system", to, with(1, main), 1,
         "Diamond <WTYUIA> has been mortgaged and cannot be transferred."},
        {"pledged to a user", to, with(2, main), 1,
         "Diamond <WTYUIA> has been mortgaged and cannot be transferred."},
        {"someone else's", to, with(0, other), 1, "Diamond <WTYUIA> not belong to belong_trs address."},
        {"count out of step", to, with(0, main), 0,
         "Address " + main.ToReadable() + " diamond 0 not enough, need more 1.", true},
        {"moves", to, with(0, main), 3, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto root = std::make_shared<MemChainState>();
        if (c.record) {
            ASSERT_FALSE(root->DiamondSet(Name(kName), *c.record).failed());
        }
        stores::Balance held = stores::NewEmptyBalance();
        held.Diamond = c.main_count;
        ASSERT_FALSE(root->BalanceSet(main, held).failed());
        const StateDump before = root->Contents();
        auto child = root->ForkMem();

        auto act = std::make_unique<Action_5_DiamondTransfer>();
        act->Diamond = Name(kName);
        act->ToAddress = c.to;
        EXPECT_EQ(testing::ApplyAlone(std::move(act), *child, main).text(), c.want);
        // Holds for failed transfers too: even one that stops halfway has touched just its own
        // layer, so dropping that layer undoes it.
        EXPECT_EQ(root->Contents(), before);
        if (!c.want.empty()) {
            if (!c.after_writes) {
                EXPECT_EQ(child->OwnWrites(), StateDump{});
            }
            continue;
        }
        auto moved = child->Diamond(Name(kName));
        ASSERT_TRUE(moved.ok() && moved->has_value());
        // The moved record equals a newly made one of the receiver.
        EXPECT_EQ(**moved, stores::NewDiamond(to));
        EXPECT_EQ(child->BalanceOf(main).Diamond.value, c.main_count - 1);
        EXPECT_EQ(child->BalanceOf(to).Diamond.value, 1u);
        EXPECT_EQ(child->OwnWrites().size(), 3u);  // the record and two balances
    }
}

TEST_F(DiamondRules, TransferList) {
    const Bytes21 from = TestAddress(1);
    const Bytes21 to = TestAddress(2);
    const Bytes21 other = TestAddress(3);
    const std::string kOwned[] = {"WTYUIA", "WTYUIH", "WTYUIX"};  // owned by `from`, free
    // 200 more free diamonds of `from`, for the list limit.
    std::vector<std::string> many;
    // Two letters picked from 16 give 256 pairs, so 200 names stay distinct: 0 gives NNWWNN and
    // 199 gives NNBXNN, from 12 and 7.
    for (int i = 0; i < 200; ++i) {
        const std::string letters = "WTYUIAHXVMEKBSZN";
        many.push_back(std::string("NN") + letters[i / 16 % 16] + letters[i % 16] + "NN");
    }
    struct Case {
        std::string name;
        std::vector<std::string> names;
        // The action carries a count beside its list, so the two can disagree; a case sets this to
        // make them do so.
        int count;  // -1: the number of names
        Bytes21 to;
        std::string want;
        size_t moved = 0;
        bool after_writes = false;  // fails once some records are written; the caller drops the layer
    };
    const std::string kMortgaged = "Diamond <ZZZZZZ> has been mortgaged and cannot be transferred.";
    const std::string kNotFrom = "Diamond <%s> not belong to address '" + from.ToReadable() + "'";
    auto not_from = [&](const std::string& name) {
        std::string text = kNotFrom;
        return text.replace(text.find("%s"), 2, name);
    };
    // 201 names still fit the one-byte count, so count and list agree and the limit of 200 is the
    // only thing broken.
    std::vector<std::string> over = many;
    over.push_back("WTYUIA");
    // Entries are checked and moved one at a time. With WTYUIA first and a missing name second,
    // the first has already moved when the rule fails, while the reverse order writes nothing. In
    // the list with a repeat, the first pass gives WTYUIA to `to`, so its second appearance no
    // longer belongs to `from`.
    const std::vector<Case> cases = {
        {"empty", {}, -1, to, "Diamonds quantity error"},
        {"count above the names", {"WTYUIA"}, 2, to, "Diamonds quantity error"},
        {"count below the names", {"WTYUIA", "WTYUIH"}, 1, to, "Diamonds quantity error"},
        {"201 names", over, -1, to, "Diamonds quantity cannot over 200"},
        {"to itself", {"WTYUIA"}, -1, from, "Cannot transfer to self."},
        {"second missing", {"WTYUIA", "AAAAAA"}, -1, to, "Quantity Diamond <AAAAAA> not exist.", 0, true},
        {"first missing", {"AAAAAA", "WTYUIA"}, -1, to, "Quantity Diamond <AAAAAA> not exist."},
        {"pledged", {"ZZZZZZ", "WTYUIA"}, -1, to, kMortgaged},
        {"someone else's", {"YYYYYY", "WTYUIA"}, -1, to, not_from("YYYYYY")},
        {"listed twice fails at the second",
         {"WTYUIA", "WTYUIH", "WTYUIA"},
         -1,
         to,
         not_from("WTYUIA"),
         0,
         true},
        {"three move", {"WTYUIA", "WTYUIH", "WTYUIX"}, -1, to, "", 3},
        {"200 move", many, -1, to, "", 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto root = std::make_shared<MemChainState>();
        for (const auto& n : kOwned)
            ASSERT_FALSE(root->DiamondSet(Name(n), stores::NewDiamond(from)).failed());
        for (const auto& n : many) ASSERT_FALSE(root->DiamondSet(Name(n), stores::NewDiamond(from)).failed());
        // `from` owns this one, so its status alone can stop the transfer.
        stores::Diamond pledged = stores::NewDiamond(from);
        pledged.Status = stores::DiamondStatusLendingSystem;
        ASSERT_FALSE(root->DiamondSet(Name("ZZZZZZ"), pledged).failed());
        ASSERT_FALSE(root->DiamondSet(Name("YYYYYY"), stores::NewDiamond(other)).failed());
        stores::Balance held = stores::NewEmptyBalance();
        // Matches the records: 3 named, 200 generated and 1 pledged diamond belong to `from`.
        // YYYYYY has another owner and is not counted.
        held.Diamond = 204;
        ASSERT_FALSE(root->BalanceSet(from, held).failed());
        const StateDump before = root->Contents();
        auto child = root->ForkMem();

        auto act = std::make_unique<Action_6_OutfeeQuantityDiamondTransfer>();
        act->FromAddress = from;
        act->ToAddress = c.to;
        for (const auto& n : c.names) act->DiamondList.Diamonds.push_back(Name(n));
        act->DiamondList.Count = static_cast<uint8_t>(c.count < 0 ? c.names.size() : c.count);
        // The carrier of TestAddress(9) pays the fee only.
        EXPECT_EQ(testing::ApplyAlone(std::move(act), *child, TestAddress(9)).text(), c.want);
        EXPECT_EQ(root->Contents(), before);
        if (!c.want.empty()) {
            if (!c.after_writes) {
                EXPECT_EQ(child->OwnWrites(), StateDump{});
            }
            continue;
        }
        for (const auto& n : c.names) {
            auto d = child->Diamond(Name(n));
            ASSERT_TRUE(d.ok() && d->has_value());
            EXPECT_EQ(**d, stores::NewDiamond(to)) << n;
        }
        // Three moved leave 201, and 200 moved leave 4.
        EXPECT_EQ(child->BalanceOf(from).Diamond.value, 204 - c.moved);
        EXPECT_EQ(child->BalanceOf(to).Diamond.value, c.moved);
        EXPECT_EQ(child->BalanceOf(TestAddress(9)).Diamond.value, 0u);
        // One record per diamond and the two balances: 5 entries for three, 202 for two hundred. A
        // larger count would mean that the rule touched something else, such as the carrier's
        // balance.
        EXPECT_EQ(child->OwnWrites().size(), c.moved + 2);
    }
}

}  // namespace
}  // namespace tevrin::core::actions
