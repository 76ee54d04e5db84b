// Binary forms of the ledger records: exact bytes with their optional groups present and absent, the
// reading errors, the write errors and the helpers that decide which groups a record carries.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/fields/amount.hpp"
#include "core/stores/balance.hpp"
#include "core/stores/channel.hpp"
#include "core/stores/chaswap.hpp"
#include "core/stores/diamond.hpp"
#include "core/stores/diamond_smelt.hpp"
#include "core/stores/lendings.hpp"
#include "core/stores/lockbls.hpp"
#include "core/stores/satoshi_genesis.hpp"
#include "support/hex.hpp"

namespace tevrin::core::stores {
namespace {

using fields::Amount;
using fields::Bytes21;
using sys::Bytes;
using testing::Hex;
using testing::NoSpaces;
using testing::Repeat;

// Holds the binary form of each ledger record to exact bytes, and the texts of its read and write
// errors to exact wording. Builder functions make one sample of a record, and a hex constant
// beside each gives its expected bytes; the tables change the sample and append or replace hex to
// match. WireOf carries a record through writing, reading and writing again, so one comparison
// covers both directions. A change to a builder therefore needs the same change in its constant.
const std::string kAddrA = "00" + Repeat("aa", 20);
const std::string kAddrB = "00" + Repeat("bb", 20);
const std::string kName1 = "575459554941";  // WTYUIA
const std::string kName2 = "4858564d454b";  // HXVMEK

Bytes21 Addr(const std::string& hex) { return Bytes21(Hex(hex)); }
fields::Bytes6 Name(const std::string& hex) { return fields::Bytes6(Hex(hex)); }

// Built field by field so that the expected bytes do not depend on normalising.
Amount Coins(uint8_t unit, Bytes numeral, bool negative = false) {
    Amount a;
    a.Unit = unit;
    // The length byte also carries the sign: two numeral bytes of a negative amount give -2,
    // written as fe. The size is cast to int before negating, as an unsigned value would wrap, and
    // it is read before the numeral is moved away.
    a.Dist =
        static_cast<int8_t>(negative ? -static_cast<int>(numeral.size()) : static_cast<int>(numeral.size()));
    a.Numeral = std::move(numeral);
    return a;
}

// Keeps Count equal to the number of names, which writing insists on; tests that need a mismatch
// change Count afterwards.
fields::DiamondListMaxLen200 Diamonds(std::vector<std::string> names) {
    fields::DiamondListMaxLen200 list;
    for (const auto& n : names) list.Diamonds.push_back(Name(n));
    list.Count = static_cast<uint8_t>(list.Diamonds.size());
    return list;
}

// What one record writes and what reading those bytes back (between two stray bytes) gives.
struct Wire {
    std::string bytes;  // hex, or the write error's text
    // What Size() claims, kept apart from the real length so the two can be compared; it stays 0
    // if writing fails.
    uint32_t size = 0;
    std::string reread;  // hex of the record read back and written again
    uint32_t end = 0;    // position behind the record read at 1
};

// Writes the record, reads it into a fresh one and writes that again. Any error ends the trip
// early with its text in the field being filled, so a table can expect an error and bytes in the
// same way.
template <typename R>
Wire WireOf(const R& record) {
    Wire w;
    auto bytes = record.Serialize();
    if (!bytes.ok()) {
        w.bytes = bytes.error().text();
        return w;
    }
    w.bytes = sys::ToHex(*bytes);
    w.size = record.Size();
    // The byte in front forces reading to respect its start offset, and the one behind lets
    // reading past the end show up as a wrong end position.
    Bytes buf = {0xEE};
    buf.insert(buf.end(), bytes->begin(), bytes->end());
    buf.push_back(0xEE);
    R back;
    auto end = back.Parse(buf, 1);
    if (!end.ok()) {
        w.reread = end.error().text();
        return w;
    }
    w.end = *end;
    auto again = back.Serialize();
    w.reread = again.ok() ? sys::ToHex(*again) : again.error().text();
    return w;
}

// Fields get distinct values, so two that are swapped or cut short change the hex. The left side
// has satoshi and the right side has none, which covers both forms of that optional value.
Channel OpenChannel() {
    Channel c = CreateEmptyChannel();
    c.BelongHeight = 0x0102030405;
    c.ArbitrationLockBlock = 0x0A0B;
    c.LeftAddress = Addr(kAddrA);
    c.LeftAmount = Coins(248, {0x05});
    c.LeftSatoshi = fields::SatoshiVariation::Of(0x64);
    c.RightAddress = Addr(kAddrB);
    c.RightAmount = Coins(247, {0x01, 0x00});
    c.ReuseVersion = 3;
    return c;
}
// Stops before the status byte. Each case appends the status, a byte telling whether a challenge
// group follows, and then the groups themselves. Satoshi of 0x64 takes a flag and eight bytes,
// while the absent right one is a single 00.
const std::string kOpenChannel =
    NoSpaces("0102030405 0a0b" + kAddrA + "f80105 010000000000000064" + kAddrB + "f7020100 00 00000003");

DiamondSystemLending DiamondLending() {
    DiamondSystemLending l;
    l.CreateBlockHeight = 500;
    l.MainAddress = Addr(kAddrA);
    l.MortgageDiamondList = Diamonds({kName1, kName2});
    l.LoanTotalAmountMei = 20;
    l.BorrowPeriod = 3;
    return l;
}
// The leading 00 says not redeemed. Redeemed cases swap it for 01 by cutting two hex digits off
// the front, then append the redemption group.
const std::string kDiamondLending =
    NoSpaces("00 00000001f4" + kAddrA + "02" + kName1 + kName2 + "00000014 03");

BitcoinSystemLending BitcoinLending() {
    BitcoinSystemLending l;
    l.CreateBlockHeight = 7;
    l.MainAddress = Addr(kAddrA);
    l.MortgageBitcoinPortion = 0x0102;
    l.LoanTotalAmount = Coins(248, {0x64});
    l.PreBurningInterestAmount = Coins(247, {0x09});
    l.RealtimeTotalMortgageRatio = 0x0304;
    return l;
}
// Opens with the same redeemed flag as the diamond lending, so cases can replace it in the same
// way.
const std::string kBitcoinLending = NoSpaces("00 0000000007" + kAddrA + "0102 f80164 f70109 0304");

UserLending UserLend() {
    UserLending l;
    l.IsRedemptionOvertime = true;
    l.CreateBlockHeight = 10;
    l.ExpireBlockHeight = 0x0100000000;
    l.MortgagorAddress = Addr(kAddrA);
    l.LenderAddress = Addr(kAddrB);
    l.MortgageDiamondList = Diamonds({kName1});
    l.LoanTotalAmount = Coins(248, {0x02});
    l.AgreedRedemptionAmount = Coins(248, {0x03});
    l.PreBurningInterestAmount = Coins(246, {0x04});
    return l;
}
// Three flags lead: redeemed, overtime and publicly redeemable. The 00 after the two addresses
// means no bitcoin, and the 01 after it counts one diamond name.
const std::string kUserLending =
    NoSpaces("00 01 00 000000000a 0100000000" + kAddrA + kAddrB + "00 01" + kName1 + "f80102 f80103 f60104");

TEST(Records, ExactBytesAndReadBack) {
    struct Case {
        std::string name;
        // A function and not a ready result, for two reasons: records of different types fit one
        // table, and the checks inside some of them run under the trace that names the case.
        std::function<Wire()> wire;
        std::string want;  // hex
    };
    const std::vector<Case> cases = {
        {"Balance",
         [] {
             Balance b;
             b.Diamond = 0x01020304;  // four bytes: only the low three are written
             b.Satoshi = 0x0102030405060708;
             b.Tevrin = Coins(248, {0x05});
             return WireOf(b);
         },
         "020304 0102030405060708 f80105"},
        {"Balance empty", [] { return WireOf(NewEmptyBalance()); }, "000000 0000000000000000 0000"},
        {"Balance with amount",
         [] {
             // A negative amount has to keep its sign through the round trip: unit 249 is f9 and a
             // length of -2 is fe.
             return WireOf(NewBalanceWithAmount(Coins(249, {0x01, 0x02}, true)));
         },
         "000000 0000000000000000 f9fe0102"},
        {"Diamond pledged",
         [] {
             Diamond d = NewDiamond(Addr(kAddrA));
             // The status is the first byte written, 01 here against 00 for a new diamond.
             d.Status = DiamondStatusLendingSystem;
             return WireOf(d);
         },
         "01" + kAddrA},
        {"Diamond new", [] { return WireOf(NewDiamond(Addr(kAddrB))); }, "00" + kAddrB},
        {"Channel empty", [] { return WireOf(CreateEmptyChannel()); },
         "0000000000 0000" + Repeat("00", 21) + "0000 00" + Repeat("00", 21) + "0000 00 00000001 00 00"},
        {"Channel opening", [] { return WireOf(OpenChannel()); }, kOpenChannel + "00 00"},
        {"Channel challenged: challenge group only",
         [] {
             Channel c = OpenChannel();
             // The argument order is not the byte order. The last argument, 0x1112131415161718, is
             // written right after the height, then come the side flag, the amount and the satoshi
             // of 9 behind its own flag.
             c.SetChallenging(0x0506070809, true, Coins(248, {0x02}), 9, 0x1112131415161718);
             return WireOf(c);
         },
         kOpenChannel + "01 01 0506070809 1112131415161718 01 f80102 010000000000000009"},
        {"Channel challenged without satoshi",
         [] {
             Channel c = OpenChannel();
             // A satoshi amount of 0 is written as absent, so one 00 byte takes the place of nine.
             c.SetChallenging(1, false, Coins(248, {0x02}), 0, 2);
             return WireOf(c);
         },
         kOpenChannel + "01 01 0000000001 0000000000000002 00 f80102 00"},
        {"Channel agreement closed without challenge: final group only",
         [] {
             Channel c = OpenChannel();
             // Closing without a challenge leaves the challenge flag at 00, and the final group
             // follows it directly.
             c.SetAgreementClosed();
             c.LeftFinalDistributionAmount = Coins(248, {0x04});
             c.LeftFinalDistributionSatoshi = fields::SatoshiVariation::Of(1);
             return WireOf(c);
         },
         kOpenChannel + "02 00 f80104 010000000000000001"},
        {"Channel arbitration closed after a challenge: both groups",
         [] {
             Channel c = OpenChannel();
             // The challenge comes before the closing because both calls set the status and the
             // last one must win. The challenge group survives the closing, so its flag cannot be
             // worked out from the status alone.
             c.SetChallenging(1, false, Coins(248, {0x02}), 0, 2);
             c.SetFinalArbitrationClosed();
             c.LeftFinalDistributionAmount = Coins(248, {0x03});
             return WireOf(c);
         },
         kOpenChannel + "03 01 0000000001 0000000000000002 00 f80102 00 f80103 00"},
        {"Channel interest attribution is not written",
         [] {
             Channel c = OpenChannel();
             // The expected bytes equal those of the plain opening case, so the field is lost on
             // writing.
             c.InterestAttribution = 1;
             return WireOf(c);
         },
         kOpenChannel + "00 00"},
        {"Chaswap two addresses",
         [] {
             Chaswap s;
             s.IsBeUsed = true;
             s.OnchainTransferFromAndMustSignAddresses = {Addr(kAddrA), Addr(kAddrB)};
             // The count is a field of its own and is not taken from the address list; writing
             // fails if the two disagree.
             s.AddressCount = 2;
             return WireOf(s);
         },
         "01 02" + kAddrA + kAddrB},
        {"Chaswap none", [] { return WireOf(Chaswap{}); }, "00 00"},
        {"Lockbls",
         [] {
             Lockbls l = NewEmptyLockbls(Addr(kAddrA));
             l.EffectBlockHeight = 0x0102030405;
             l.LinearBlockNumber = 0x0a0b0c;
             l.TotalLockAmount = Coins(248, {0x64});
             l.LinearReleaseAmount = Coins(247, {0x0a});
             l.BalanceAmount = Coins(248, {0x5a});
             return WireOf(l);
         },
         kAddrA + "0102030405 0a0b0c f80164 f7010a f8015a"},
        {"Lockbls empty", [] { return WireOf(NewEmptyLockbls(Addr(kAddrB))); },
         kAddrB + "0000000000 000000 0000 0000 0000"},
        {"DiamondSystemLending open", [] { return WireOf(DiamondLending()); }, kDiamondLending},
        {"DiamondSystemLending redeemed by the borrower",
         [] {
             DiamondSystemLending l = DiamondLending();
             // 600 is 0x258, written in five bytes before the amount. The redeemer is the
             // lending's own main address, so a single 00 stands for it.
             EXPECT_FALSE(l.SetRansomedStatus(600, Coins(248, {0x15}), Addr(kAddrA)));
             return WireOf(l);
         },
         "01" + kDiamondLending.substr(2) + "0000000258 f80115 00"},
        {"DiamondSystemLending redeemed by another",
         [] {
             DiamondSystemLending l = DiamondLending();
             // A redeemer other than the main address is written out: flag 01 and then its 21
             // bytes.
             EXPECT_FALSE(l.SetRansomedStatus(600, Coins(248, {0x15}), Addr(kAddrB)));
             return WireOf(l);
         },
         "01" + kDiamondLending.substr(2) + "0000000258 f80115 01" + kAddrB},
        {"BitcoinSystemLending open", [] { return WireOf(BitcoinLending()); }, kBitcoinLending},
        {"BitcoinSystemLending redeemed by the borrower",
         [] {
             BitcoinSystemLending l = BitcoinLending();
             // Follows the same rule as the diamond lending: the borrower as redeemer costs one 00
             // byte.
             EXPECT_FALSE(l.SetRansomedStatus(9, Coins(248, {0x65}), Addr(kAddrA)));
             return WireOf(l);
         },
         "01" + kBitcoinLending.substr(2) + "0000000009 f80165 00"},
        {"BitcoinSystemLending redeemed by another",
         [] {
             BitcoinSystemLending l = BitcoinLending();
             EXPECT_FALSE(l.SetRansomedStatus(9, Coins(248, {0x65}), Addr(kAddrB)));
             return WireOf(l);
         },
         "01" + kBitcoinLending.substr(2) + "0000000009 f80165 01" + kAddrB},
        {"UserLending open", [] { return WireOf(UserLend()); }, kUserLending},
        {"UserLending with bitcoin, redeemed by the mortgagor",
         [] {
             UserLending l = UserLend();
             l.IsPublicRedeemable = true;
             l.MortgageBitcoin = fields::SatoshiVariation::Of(0x0102);
             // An empty list still writes its count byte, the 00 behind the bitcoin amount.
             l.MortgageDiamondList = Diamonds({});
             // Unlike the system lendings, the redeemer's address is written in full and without a
             // flag even when it is the mortgagor.
             EXPECT_FALSE(l.SetRansomedStatus(11, Coins(248, {0x03}), Addr(kAddrA)));
             return WireOf(l);
         },
         "01 01 01 000000000a 0100000000" + kAddrA + kAddrB +
             "010000000000000102 00 f80102 f80103 f60104 000000000b f80103" + kAddrA},
        {"DiamondSmelt",
         [] {
             DiamondSmelt d;
             d.Diamond = Name(kName1);
             // Fills the three bytes this number has on the wire; the average price further down
             // has two.
             d.Number = 0x010203;
             d.ContainBlockHeight = 0x0405060708;
             d.ContainBlockHash = fields::Bytes32(Hex(Repeat("c1", 32)));
             d.PrevContainBlockHash = fields::Bytes32(Hex(Repeat("c2", 32)));
             d.MinerAddress = Addr(kAddrA);
             d.ApproxFeeOffer = Coins(244, {0x01, 0x02});
             d.Nonce = fields::Bytes8(Hex("0102030405060708"));
             d.CustomMessage = fields::Bytes32(Hex(Repeat("c3", 32)));
             d.AverageBidBurnPrice = 0x0910;
             d.VisualGene = fields::Bytes10(Hex(Repeat("c4", 10)));
             return WireOf(d);
         },
         kName1 + "010203 0405060708" + Repeat("c1", 32) + Repeat("c2", 32) + kAddrA +
             "f4020102 0102030405060708" + Repeat("c3", 32) + "0910" + Repeat("c4", 10)},
        {"SatoshiGenesis",
         [] {
             SatoshiGenesis g;
             // Each field has a fixed width here, so small values are padded: 1 becomes 00000001
             // and the five-byte timestamp keeps its leading 01.
             g.TransferNo = 1;
             g.BitcoinBlockHeight = 0x0a0b0c0d;
             g.BitcoinBlockTimestamp = 0x0102030405;
             g.BitcoinEffectiveGenesis = 2;
             g.BitcoinQuantity = 3;
             g.AdditionalTotalTvrAmount = 0x01000000;
             g.OriginAddress = Addr(kAddrA);
             g.BitcoinTransferHash = fields::Bytes32(Hex(Repeat("d1", 32)));
             return WireOf(g);
         },
         "00000001 0a0b0c0d 0102030405 00000002 00000003 01000000" + kAddrA + Repeat("d1", 32)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Wire w = c.wire();
        // The spaces in the tables only group fields for the reader. Two hex digits make a byte,
        // hence the halved length below.
        const std::string want = NoSpaces(c.want);
        EXPECT_EQ(w.bytes, want);
        EXPECT_EQ(w.size, want.size() / 2) << "Size() must match the bytes written";
        EXPECT_EQ(w.reread, want) << "reading the bytes back must give the same record";
        // Reading began at 1, so the 14-byte balance has to end at 15, on the stray byte.
        EXPECT_EQ(w.end, 1 + want.size() / 2);
    }
}

// An empty amount still takes two bytes, unit and length. The empty balance is thus 3 + 8 + 2 =
// 13, and the empty lockbls 21 + 5 + 3 + 2 + 2 + 2 = 35.
TEST(Records, FixedSizes) {
    EXPECT_EQ(NewEmptyBalance().Size(), 13u);
    EXPECT_EQ(NewDiamond(Bytes21()).Size(), 22u);
    EXPECT_EQ(NewEmptyLockbls(Bytes21()).Size(), 35u);
    EXPECT_EQ(DiamondSmelt{}.Size(), 153u);  // with an empty fee: no numeral bytes
    EXPECT_EQ(SatoshiGenesis{}.Size(), 78u);
}

TEST(Records, ReadBackDropsInterestAttribution) {
    Channel c = OpenChannel();
    c.InterestAttribution = 1;
    auto bytes = c.Serialize();
    ASSERT_TRUE(bytes.ok());
    Channel back;
    // Set beforehand so that reading has to clear it; a fresh record would hold 0 anyway and prove
    // nothing.
    back.InterestAttribution = 1;
    ASSERT_TRUE(back.Parse(*bytes, 0).ok());
    EXPECT_EQ(back.InterestAttribution.value, 0);
}

TEST(Records, ReadErrors) {
    using Reader = std::function<sys::Result<uint32_t>(sys::ByteView)>;
    // Wraps a record of any type into one function type. The lambda keeps its own copy and is
    // mutable because Parse changes the record.
    auto reader = [](auto record) -> Reader {
        return [record](sys::ByteView buf) mutable { return record.Parse(buf, 0); };
    };
    // The text depends on the kind of field that ran out: the first is for numbers, the second for
    // addresses, names and hashes, the third for an amount with fewer than its two head bytes.
    constexpr const char* kVarInt = "[varIntParse] seek out of buf len.";
    constexpr const char* kBytes = "[bytesParse] seek out of buf len.";
    constexpr const char* kAmountHead = "buf length not less than 2.";
    struct Case {
        std::string name;
        Reader read;
        std::string in;  // hex
        std::string want;
    };
    const std::string open = kOpenChannel;
    // Each input ends inside or just before one field, so the error tells which reader was at
    // work. For example, 31 bytes of the open channel are 5 of height, 2 of lock, 21 of address
    // and 3 of amount, which stops right before the left satoshi flag. Dropping two hex digits
    // from an address leaves 20 of its 21 bytes. In the smelt case 64 bytes stand for two hashes,
    // and the gene gets 9 of its 10.
    const std::vector<Case> cases = {
        {"Balance empty buffer", reader(Balance{}), "", kVarInt},
        {"Balance satoshi cut", reader(Balance{}), "000001 00000000000000", kVarInt},
        {"Balance without amount", reader(Balance{}), "000001 0000000000000000", kAmountHead},
        {"Balance numeral cut", reader(Balance{}), "000001 0000000000000000 f80201", "buf length error."},
        {"Diamond owner cut", reader(Diamond{}), "00" + kAddrA.substr(2), kBytes},
        {"Channel satoshi flag missing", reader(Channel{}), open.substr(0, 2 * 31),
         "[SatoshiVariation.Parse] seek out of buf len."},
        {"Channel challenge group missing", reader(Channel{}), open + "01 01", kVarInt},
        {"Channel challenge satoshi missing", reader(Channel{}),
         open + "01 01 0000000001 0000000000000002 00 f80102",
         "[SatoshiVariation.Parse] seek out of buf len."},
        {"Channel closed without final group", reader(Channel{}), open + "02 00", kAmountHead},
        {"Channel final satoshi missing", reader(Channel{}), open + "03 00 f80101",
         "[SatoshiVariation.Parse] seek out of buf len."},
        {"Chaswap count past the addresses", reader(Chaswap{}), "00 03" + kAddrA + kAddrB, kBytes},
        {"Chaswap count missing", reader(Chaswap{}), "00", kVarInt},
        {"Lockbls last amount missing", reader(Lockbls{}), kAddrA + "0102030405 0a0b0c f80164 f7010a",
         kAmountHead},
        {"DiamondSystemLending list missing", reader(DiamondSystemLending{}), "00 00000001f4" + kAddrA,
         "[DiamondListMaxLen200.Parse] seek out of buf len."},
        {"DiamondSystemLending name cut", reader(DiamondSystemLending{}),
         "00 00000001f4" + kAddrA + "02" + kName1, kBytes},
        {"DiamondSystemLending redeemed, address flag missing", reader(DiamondSystemLending{}),
         "01" + kDiamondLending.substr(2) + "0000000258 f80115",
         "[OptionalAddress.Parse] seek out of buf len."},
        {"DiamondSystemLending redeemed by another, address cut", reader(DiamondSystemLending{}),
         "01" + kDiamondLending.substr(2) + "0000000258 f80115 01" + kAddrB.substr(4), kBytes},
        {"BitcoinSystemLending ratio cut", reader(BitcoinSystemLending{}),
         kBitcoinLending.substr(0, kBitcoinLending.size() - 2), kVarInt},
        {"BitcoinSystemLending redeemed, height missing", reader(BitcoinSystemLending{}),
         "01" + kBitcoinLending.substr(2), kVarInt},
        {"UserLending satoshi cut", reader(UserLending{}),
         "00 01 00 000000000a 0100000000" + kAddrA + kAddrB + "01000000", kVarInt},
        {"UserLending redeemed, redeemer cut", reader(UserLending{}),
         "01" + kUserLending.substr(2) + "000000000b f80103" + kAddrA.substr(2), kBytes},
        {"DiamondSmelt gene cut", reader(DiamondSmelt{}),
         kName1 + "010203 0405060708" + Repeat("c1", 64) + kAddrA + "f4020102" + Repeat("00", 8 + 32 + 2 + 9),
         kBytes},
        {"SatoshiGenesis 77 bytes", reader(SatoshiGenesis{}), Repeat("01", 77), kBytes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = c.read(Hex(NoSpaces(c.in)));
        ASSERT_FALSE(got.ok()) << "read to " << *got;
        EXPECT_EQ(got.error().text(), c.want);
    }
}

// A refused write must leave the output buffer as it was, because a caller may already have other
// records in it.
TEST(Records, WriteErrorsAppendNothing) {
    fields::DiamondListMaxLen200 too_many;
    too_many.Diamonds.assign(201, Name(kName1));
    // The count agrees with the 201 names, so nothing but the limit of 200 can be the reason for
    // the error.
    too_many.Count = 201;
    fields::DiamondListMaxLen200 miscounted = Diamonds({kName1, kName2});
    // Two names with a count of 3: within the limit, so it is the mismatch that is reported.
    miscounted.Count = 3;

    DiamondSystemLending dl = DiamondLending();
    dl.MortgageDiamondList = too_many;
    UserLending ul = UserLend();
    ul.MortgageDiamondList = miscounted;
    Chaswap cs;
    cs.OnchainTransferFromAndMustSignAddresses = {Addr(kAddrA)};
    cs.AddressCount = 2;

    struct Case {
        std::string name;
        std::function<sys::Error(Bytes&)> write;
        std::string want;
    };
    const std::vector<Case> cases = {
        {"diamond lending over 200 names", [&](Bytes& out) { return dl.SerializeTo(out); },
         "diamonds quantity cannot over 200"},
        {"user lending miscounted list", [&](Bytes& out) { return ul.SerializeTo(out); },
         "diamond list number quantity count error"},
        {"chaswap miscounted addresses", [&](Bytes& out) { return cs.SerializeTo(out); },
         "chaswap address count error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The byte already there must be all that remains. In the diamond lending the flag, height
        // and address come before the list, so a partly written record would show.
        Bytes out = {0xEE};
        sys::Error err = c.write(out);
        EXPECT_EQ(err.text(), c.want);
        EXPECT_EQ(out, Bytes{0xEE});
    }
    EXPECT_EQ(dl.Serialize().error().text(), "diamonds quantity cannot over 200");
}

// Runs each status setter on a channel and checks the full set of questions about it, so that no
// two states overlap. Closed is true for status 2 and 3 alike.
TEST(Records, ChannelStatusHelpers) {
    struct Case {
        std::function<void(Channel&)> set;
        uint8_t status;
        bool opening, challenging, agreement, final_closed, closed;
    };
    const std::vector<Case> cases = {
        {[](Channel& c) { c.SetOpening(); }, 0, true, false, false, false, false},
        {[](Channel& c) { c.SetChallenging(1, true, Coins(248, {1}), 0, 1); }, 1, false, true, false, false,
         false},
        {[](Channel& c) { c.SetAgreementClosed(); }, 2, false, false, true, false, true},
        {[](Channel& c) { c.SetFinalArbitrationClosed(); }, 3, false, false, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.status));
        Channel ch = CreateEmptyChannel();
        // A value outside 0 to 3, because an empty channel already has status 0 and a SetOpening
        // that did nothing would pass.
        ch.Status = 9;
        c.set(ch);
        EXPECT_EQ(ch.Status.value, c.status);
        EXPECT_EQ(ch.IsOpening(), c.opening);
        EXPECT_EQ(ch.IsChallenging(), c.challenging);
        EXPECT_EQ(ch.IsAgreementClosed(), c.agreement);
        EXPECT_EQ(ch.IsFinalDistributionClosed(), c.final_closed);
        EXPECT_EQ(ch.IsClosed(), c.closed);
    }
}

TEST(Records, ApproxFeeOffer) {
    struct Case {
        std::string name;
        Amount fee;
        std::string want;  // hex of the offer, or the error
    };
    // The results fit cutting one digit at a time, with one added and the unit raised at each cut.
    // 99,999 at unit 244 becomes 9,999 + 1 = 10,000 at 245, which has five digits again, and so
    // 1,000 + 1 = 1,001 at 246, or f6. At unit 255 the first cut would already need 256, which a
    // byte cannot hold.
    const std::vector<Case> cases = {
        {"four digits kept", Coins(244, {0x27, 0x0f}), "f402270f"},                      // 9,999
        {"cut to four digits, rounded up", Coins(240, {0x01, 0xe2, 0x40}), "f20204d3"},  // 123,456 -> 1,235
        {"rounding up carries a digit", Coins(244, {0x01, 0x86, 0x9f}), "f60203e9"},     // 99,999 -> 1,001
        {"unit would pass 255", Coins(255, {0x01, 0x86, 0x9f}), "bill.Unit too much long."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DiamondSmelt d;
        // An earlier offer of 7 is in place, so the failing case can show that it is left alone.
        d.ApproxFeeOffer = Coins(248, {0x07});
        sys::Error err = d.ParseApproxFeeOffer(c.fee);
        // Error text and hex share one expected column, so an unexpected error shows up as its
        // message.
        EXPECT_EQ(err ? err.text() : sys::ToHex(d.ApproxFeeOffer.Serialize()), c.want);
        if (err) {
            EXPECT_EQ(sys::ToHex(d.ApproxFeeOffer.Serialize()), "f80107") << "a failure keeps the offer";
        }
    }
}

}  // namespace
}  // namespace tevrin::core::stores
