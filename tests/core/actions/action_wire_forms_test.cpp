// Wire forms of the 28 action kinds: sizes against the kinds table, exact bytes, parse-then-serialise,
// short buffers, dispatch and ParseAction's errors.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/actions/btcmove_action.hpp"
#include "core/actions/channel_actions.hpp"
#include "core/actions/diamond_actions.hpp"
#include "core/actions/dispatch.hpp"
#include "core/actions/exchange_action.hpp"
#include "core/actions/lending_actions.hpp"
#include "core/actions/lockbls_actions.hpp"
#include "core/actions/transfer_actions.hpp"
#include "support/field_values.hpp"
#include "support/hex.hpp"

namespace tevrin::core::actions {
namespace {

using interfaces::ActionPtr;
using sys::Bytes;
using testing::Amt;
using testing::FakeSign;
using testing::Filled;
using testing::Hex;
using testing::Repeat;

// An address made of 21 equal bytes. Where a case has two addresses they get different fill bytes,
// so swapped fields change the expected hex.
fields::Bytes21 Addr(uint8_t fill) { return Filled<21>(fill); }
std::string R(const char* hex_byte, size_t times) { return Repeat(hex_byte, times); }

// Callers pass names of six letters, which appear on the wire as their plain character codes with
// no length or terminator.
fields::Bytes6 Name(const char* six) { return fields::Bytes6(sys::AsBytes(six)); }

// Sets Count from the list itself, so a list from here is consistent. The count is one byte: 201
// names still fit and reach the quantity check, while 256 would wrap to 0.
fields::DiamondListMaxLen200 Names(std::vector<const char*> names) {
    fields::DiamondListMaxLen200 list;
    for (const char* n : names) list.Diamonds.push_back(Name(n));
    list.Count = static_cast<uint8_t>(list.Diamonds.size());
    return list;
}

// Two public key and signature pairs of 33 + 64 = 97 bytes each, 194 in total. The bytes match
// FakeSign(0xA1, 0xB1) followed by FakeSign(0xA2, 0xB2), which the builders below use.
const std::string kTwoSigns = R("a1", 33) + R("b1", 64) + R("a2", 33) + R("b2", 64);

// One satoshi field is present and the other empty, so both forms are covered. Its bytes must stay
// in step with kBillHex below, field by field.
channel::OnChainArbitrationBasisReconciliation Bill() {
    channel::OnChainArbitrationBasisReconciliation b;
    b.ChannelId = Filled<16>(0x01);
    b.ReuseVersion = 1;
    b.BillAutoNumber = 2;
    b.LeftBalance = Amt(248, {0x03});
    b.RightBalance = Amt(248, {0x04});
    b.LeftSatoshi = fields::SatoshiVariation::Of(5);
    b.RightSatoshi = fields::SatoshiVariation::Empty();
    b.LeftSign = FakeSign(0xA1, 0xB1);
    b.RightSign = FakeSign(0xA2, 0xB2);
    return b;
}
// An amount is written as unit, digit count, digits: 248 with the single digit 3 gives f8 01 03. A
// present satoshi field is 01 plus eight bytes, an empty one just 00. The whole is 16 + 4 + 8 + 3
// + 3 + 9 + 1 + 194 = 238 bytes.
const std::string kBillHex = R("01", 16) + "00000001" + "0000000000000002" + "f80103" + "f80104" + "01" +
                             "0000000000000005" + "00" + kTwoSigns;

// The proof body shared by kinds 24 and 26. The three satoshi fields are left empty, which is what
// kBodySize subtracts for.
channel::ChannelChainTransferProveBodyInfo Body() {
    channel::ChannelChainTransferProveBodyInfo p;
    p.ChannelId = Filled<16>(0x02);
    p.ReuseVersion = 3;
    p.BillAutoNumber = 4;
    p.PayDirection = 1;
    p.PayAmount = Amt(248, {0x01});
    p.PaySatoshi = fields::SatoshiVariation::Empty();
    p.LeftBalance = Amt(248, {0x02});
    p.RightBalance = Amt(248, {0x03});
    p.LeftSatoshi = fields::SatoshiVariation::Empty();
    p.RightSatoshi = fields::SatoshiVariation::Empty();
    p.LeftAddress = Addr(0x05);
    p.RightAddress = Addr(0x06);
    return p;
}
// Integers are big-endian and of fixed width: the version takes four bytes, the bill number eight
// and the direction one.
const std::string kBodyHex = R("02", 16) + "00000003" + "0000000000000004" + "01" + "f80101" + "00" +
                             "f80102" + "f80103" + "00" + "00" + R("05", 21) + R("06", 21);
// 104 is the size with one-byte flags and eight-byte values for the three satoshi fields, but
// without amount digits. Three digits are added and three values dropped: 104 + 3 - 24 = 83 bytes.
const uint32_t kBodySize = 104 + 3 - 3 * 8;  // three empty satoshi fields

// MustSignCount and ChannelCount are set by hand and must equal the lengths of the lists they
// describe. The signatures have no count of their own: two signers mean two signatures.
channel::OffChainFormPaymentChannelTransfer Form() {
    channel::OffChainFormPaymentChannelTransfer f;
    f.Timestamp = 1;
    f.OrderNoteHashHalfChecker = Filled<16>(0x07);
    f.MustSignCount = 2;
    f.MustSignAddresses = {Addr(0x08), Addr(0x09)};
    f.ChannelCount = 1;
    f.ChannelTransferProveHashHalfCheckers = {Filled<16>(0x0A)};
    f.MustSigns = {FakeSign(0xA1, 0xB1), FakeSign(0xA2, 0xB2)};
    return f;
}
// The timestamp takes five bytes. The total is 5 + 16 + 1 + 42 + 1 + 16 + 194 = 275 bytes.
const std::string kFormHex =
    "0000000001" + R("07", 16) + "02" + R("08", 21) + R("09", 21) + "01" + R("0a", 16) + kTwoSigns;

// AddressCount covers both the address list and the signatures, so the three must change together.
channel::ChannelAmountAndOnChainAmountTransferEachOtherByAtomicExchange Evidence() {
    channel::ChannelAmountAndOnChainAmountTransferEachOtherByAtomicExchange e;
    e.ChannelTranferProveBodyHashChecker = Filled<16>(0x0B);
    e.OnChainTranferToAddress = Addr(0x0C);
    e.OnChainTranferAmount = Amt(248, {0x01, 0x00});
    e.AddressCount = 2;
    e.OnchainTransferFromAndMustSignAddresses = {Addr(0x0D), Addr(0x0E)};
    e.MustSigns = {FakeSign(0xA1, 0xB1), FakeSign(0xA2, 0xB2)};
    return e;
}
// 16 + 21 + 4 + 1 + 42 + 194 = 278 bytes; the two-byte kind in front makes the 280 expected for
// kind 25.
const std::string kEvidenceHex =
    R("0b", 16) + R("0c", 21) + "f8020100" + "02" + R("0d", 21) + R("0e", 21) + kTwoSigns;

// Runs fill before returning, so a caller's lambda may capture locals by reference. T has to be
// named by the caller because it cannot be deduced from a generic lambda. Fields that fill leaves
// alone keep the action's defaults.
template <typename T>
ActionPtr Build(std::function<void(T&)> fill) {
    auto a = std::make_unique<T>();
    fill(*a);
    return a;
}

// Which of these texts a cut buffer gives depends on the reader of the field that was cut: raw
// bytes, a fixed-width integer, or an amount whose digits are missing.
const char* kBytesShort = "[bytesParse] seek out of buf len.";
const char* kIntShort = "[varIntParse] seek out of buf len.";
const char* kAmountShort = "buf length error.";

// One expected wire form. A kind may have several entries, where a number or an optional field
// changes its layout.
struct KindCase {
    std::string name;
    // The table is built from an initializer list, whose elements are copied, so an entry carries
    // a function that makes the action rather than the action itself.
    std::function<ActionPtr()> make;
    // Written as a fixed part plus the variable parts. The fixed part includes the two bytes of
    // the kind and two bytes, unit and digit count, for each amount; the digits are added
    // separately.
    uint32_t want_size;  // the kinds table's formula
    std::string want_hex;
    // Compared in order with RequestSignAddresses. An empty list means the action itself names no
    // signer.
    std::vector<fields::Bytes21> signers;
    // True just for kind 4 with number 30001; the case at 30000 pins the other side of that limit.
    bool burns;
    // Follows from the type of the last field on the wire, so reordering fields or adding one at
    // the end changes it.
    std::string cut_one_error;  // parsing all but the last byte
};

std::vector<KindCase> KindCases() {
    return {
        {"1",
         [] {
             return Build<Action_1_SimpleToTransfer>([](auto& a) {
                 a.ToAddress = Addr(0x11);
                 // Size by parts: 2 for the kind, 21 for the address, 2 for unit and digit count,
                 // then 2 digits, giving 27.
                 a.Amount = Amt(248, {0x01, 0x02});
             });
         },
         25 + 2,
         "0001" + R("11", 21) + "f8020102",
         {},
         false,
         kAmountShort},
        {"1, one coin",
         [] {
             return Build<Action_1_SimpleToTransfer>([](auto& a) {
                 a.ToAddress = Addr(0x11);
                 a.Amount = Amt(248, {0x01});
             });
         },
         26,
         "0001" + R("11", 21) + "f80101",
         {},
         false,
         kAmountShort},
        {"2",
         [] {
             return Build<Action_2_OpenPaymentChannel>([](auto& a) {
                 a.ChannelId = Filled<16>(0x21);
                 a.LeftAddress = Addr(0x22);
                 a.LeftAmount = Amt(248, {0x05});
                 a.RightAddress = Addr(0x23);
                 // A unit other than 248 and three digits show that the unit is written as given:
                 // f7 03 010203. The size is 2 + 16 + 21 + 2 + 21 + 2 = 64, plus 1 and 3 digits.
                 a.RightAmount = Amt(247, {0x01, 0x02, 0x03});
             });
         },
         64 + 1 + 3,
         "0002" + R("21", 16) + R("22", 21) + "f80105" + R("23", 21) + "f703010203",
         {Addr(0x22), Addr(0x23)},
         false,
         kAmountShort},
        {"3",
         [] { return Build<Action_3_ClosePaymentChannel>([](auto& a) { a.ChannelId = Filled<16>(0x31); }); },
         18,
         "0003" + R("31", 16),
         {},
         false,
         kBytesShort},
        {"4, number 20000",
         [] {
             return Build<Action_4_DiamondCreate>([](auto& a) {
                 a.Diamond = Name("WTYUIA");
                 // The number takes three bytes, so 20000 is 004e20. This is the last number whose
                 // message stays off the wire: 2 + 6 + 3 + 32 + 8 + 21 = 72 bytes.
                 a.Number = 20000;
                 a.PrevHash = Filled<32>(0x41);
                 a.Nonce = Filled<8>(0x42);
                 a.Address = Addr(0x43);
                 a.CustomMessage = Filled<32>(0x44);  // not carried at this number
             });
         },
         72,
         "0004" + sys::ToHex(sys::AsBytes("WTYUIA")) + "004e20" + R("41", 32) + R("42", 8) + R("43", 21),
         {},
         false,
         kBytesShort},
        {"4, number 20001",
         [] {
             return Build<Action_4_DiamondCreate>([](auto& a) {
                 a.Diamond = Name("WTYUIA");
                 // One above the limit, the 32-byte message follows the address and the size grows
                 // from 72 to 104. Parsing needs the number first to know whether a message
                 // follows.
                 a.Number = 20001;
                 a.PrevHash = Filled<32>(0x41);
                 a.Nonce = Filled<8>(0x42);
                 a.Address = Addr(0x43);
                 a.CustomMessage = Filled<32>(0x44);
             });
         },
         104,
         "0004" + sys::ToHex(sys::AsBytes("WTYUIA")) + "004e21" + R("41", 32) + R("42", 8) + R("43", 21) +
             R("44", 32),
         {},
         false,
         kBytesShort},
        {"4, number 30000",
         [] { return Build<Action_4_DiamondCreate>([](auto& a) { a.Number = 30000; }); },
         104,
         "0004" + R("00", 6) + "007530" + R("00", 32 + 8 + 21 + 32),
         {},
         false,
         kBytesShort},
        {"4, number 30001",
         [] { return Build<Action_4_DiamondCreate>([](auto& a) { a.Number = 30001; }); },
         104,
         "0004" + R("00", 6) + "007531" + R("00", 32 + 8 + 21 + 32),
         {},
         true,
         kBytesShort},
        {"5",
         [] {
             return Build<Action_5_DiamondTransfer>([](auto& a) {
                 a.Diamond = Name("HXVMEK");
                 a.ToAddress = Addr(0x51);
             });
         },
         29,
         "0005" + sys::ToHex(sys::AsBytes("HXVMEK")) + R("51", 21),
         {},
         false,
         kBytesShort},
        {"6",
         [] {
             return Build<Action_6_OutfeeQuantityDiamondTransfer>([](auto& a) {
                 a.FromAddress = Addr(0x61);
                 a.ToAddress = Addr(0x62);
                 // 45 covers the kind, two addresses and the one-byte list count; each name adds
                 // 6, so two names give 57.
                 a.DiamondList = Names({"WTYUIA", "HXVMEK"});
             });
         },
         45 + 6 * 2,
         "0006" + R("61", 21) + R("62", 21) + "02" + sys::ToHex(sys::AsBytes("WTYUIAHXVMEK")),
         {Addr(0x61)},
         false,
         kBytesShort},
        {"7",
         [] {
             return Build<Action_7_SatoshiGenesis>([](auto& a) {
                 a.TransferNo = 1;
                 // The digits run on from field to field, so a wrong width or byte order shows in
                 // the hex. The height takes four bytes and the timestamp five.
                 a.BitcoinBlockHeight = 0x02030405;
                 a.BitcoinBlockTimestamp = 0x0607080910;
                 a.BitcoinEffectiveGenesis = 0x11;
                 a.BitcoinQuantity = 0x12;
                 a.AdditionalTotalTvrAmount = 0x13;
                 a.OriginAddress = Addr(0x71);
                 a.BitcoinTransferHash = Filled<32>(0x72);
             });
         },
         80,
         "0007" + std::string("00000001") + "02030405" + "0607080910" + "00000011" + "00000012" + "00000013" +
             R("71", 21) + R("72", 32),
         {},
         false,
         kBytesShort},
        {"8",
         [] {
             return Build<Action_8_SimpleSatoshiTransfer>([](auto& a) {
                 a.ToAddress = Addr(0x81);
                 // Eight different bytes prove big-endian order. This amount is a plain
                 // fixed-width integer, so a cut buffer gives the integer error and not the amount
                 // one.
                 a.Amount = 0x0102030405060708;
             });
         },
         31,
         "0008" + R("81", 21) + "0102030405060708",
         {},
         false,
         kIntShort},
        {"9",
         [] {
             return Build<Action_9_LockblsCreate>([](auto& a) {
                 a.LockblsId = Filled<18>(0x91);
                 a.PaymentAddress = Addr(0x92);
                 a.MasterAddress = Addr(0x93);
                 // Heights are five bytes wide, so 0x105 becomes 0000000105. The block number
                 // below takes three: 288 is 0x120, written 000120.
                 a.EffectBlockHeight = 0x105;
                 a.LinearBlockNumber = 288;
                 // Both amounts sit at the end, with two digits and one: 74 + 2 + 1 = 77 bytes.
                 // Only the payment address is expected as a signer, not the master address.
                 a.TotalStockAmount = Amt(248, {0x01, 0x00});
                 a.LinearReleaseAmount = Amt(248, {0x01});
             });
         },
         74 + 2 + 1,
         "0009" + R("91", 18) + R("92", 21) + R("93", 21) + "0000000105" + "000120" + "f8020100" + "f80101",
         {Addr(0x92)},
         false,
         kAmountShort},
        {"10",
         [] {
             return Build<Action_10_LockblsRelease>([](auto& a) {
                 a.LockblsId = Filled<18>(0xA1);
                 a.ReleaseAmount = Amt(247, {0x07});
             });
         },
         22 + 1,
         "000a" + R("a1", 18) + "f70107",
         {},
         false,
         kAmountShort},
        {"11",
         [] {
             return Build<Action_11_FromToSatoshiTransfer>([](auto& a) {
                 a.FromAddress = Addr(0xB1);
                 a.ToAddress = Addr(0xB2);
                 a.Amount = 9;
             });
         },
         52,
         "000b" + R("b1", 21) + R("b2", 21) + "0000000000000009",
         {Addr(0xB1)},
         false,
         kIntShort},
        {"12",
         [] {
             return Build<Action_12_ClosePaymentChannelBySetupAmount>([](auto& a) {
                 a.ChannelId = Filled<16>(0xC1);
                 a.LeftAddress = Addr(0xC2);
                 a.LeftAmount = Amt(248, {0x01});
                 // The fixed 82 bytes count both satoshi fields as present. The left one is, the
                 // right one is empty and saves its eight value bytes: 82 + 1 + 2 - 8 = 77.
                 a.LeftSatoshi = fields::SatoshiVariation::Of(3);
                 a.RightAddress = Addr(0xC3);
                 a.RightAmount = Amt(248, {0x02, 0x00});
                 // Being empty and last, this field is a single flag byte. Cutting one byte
                 // removes the flag itself, which is why this case expects the satoshi reader's
                 // own error.
                 a.RightSatoshi = fields::SatoshiVariation::Empty();
             });
         },
         82 + 1 + 2 - 8,
         "000c" + R("c1", 16) + R("c2", 21) + "f80101" + "01" + "0000000000000003" + R("c3", 21) +
             "f8020200" + "00",
         {Addr(0xC2), Addr(0xC3)},
         false,
         "[SatoshiVariation.Parse] seek out of buf len."},
        {"13",
         [] {
             return Build<Action_13_FromTransfer>([](auto& a) {
                 a.FromAddress = Addr(0xD1);
                 a.Amount = Amt(248, {0x04});
             });
         },
         25 + 1,
         "000d" + R("d1", 21) + "f80104",
         {Addr(0xD1)},
         false,
         kAmountShort},
        {"14",
         [] {
             return Build<Action_14_FromToTransfer>([](auto& a) {
                 a.FromAddress = Addr(0xE1);
                 a.ToAddress = Addr(0xE2);
                 // The digit count follows the digits given: four of them make f8 04 01020304, and
                 // 46 + 4 = 50 bytes.
                 a.Amount = Amt(248, {0x01, 0x02, 0x03, 0x04});
             });
         },
         46 + 4,
         "000e" + R("e1", 21) + R("e2", 21) + "f80401020304",
         {Addr(0xE1)},
         false,
         kAmountShort},
        {"15",
         [] {
             return Build<Action_15_DiamondsSystemLendingCreate>([](auto& a) {
                 a.LendingID = Filled<14>(0xF1);
                 a.MortgageDiamondList = Names({"WTYUIA", "HXVMEK", "BSZNWT"});
                 a.LoanTotalAmount = Amt(249, {0x03});
                 // The period is one byte and comes after the amount, so the cut buffer fails in
                 // the integer reader even though the action carries an amount.
                 a.BorrowPeriod = 4;
             });
         },
         20 + 6 * 3 + 1,
         "000f" + R("f1", 14) + "03" + sys::ToHex(sys::AsBytes("WTYUIAHXVMEKBSZNWT")) + "f90103" + "04",
         {},
         false,
         kIntShort},
        {"16",
         [] {
             return Build<Action_16_DiamondsSystemLendingRansom>([](auto& a) {
                 a.LendingID = Filled<14>(0xF2);
                 a.RansomAmount = Amt(248, {0x1E});
             });
         },
         18 + 1,
         "0010" + R("f2", 14) + "f8011e",
         {},
         false,
         kAmountShort},
        {"17",
         [] {
             return Build<Action_17_BitcoinsSystemLendingCreate>([](auto& a) {
                 a.LendingID = Filled<15>(0x17);
                 a.MortgageBitcoinPortion = 100;
                 // The portion is a two-byte integer, 100 being 0064. The two amounts after it use
                 // different units, 248 and 246, so exchanging them would change the bytes.
                 a.LoanTotalAmount = Amt(248, {0x01, 0x68});
                 a.PreBurningInterestAmount = Amt(246, {0x02, 0xD0});
             });
         },
         23 + 2 + 2,
         "0011" + R("17", 15) + "0064" + "f8020168" + "f60202d0",
         {},
         false,
         kAmountShort},
        {"18",
         [] {
             return Build<Action_18_BitcoinsSystemLendingRansom>([](auto& a) {
                 a.LendingID = Filled<15>(0x18);
                 a.RansomAmount = Amt(248, {0x64});
             });
         },
         19 + 1,
         "0012" + R("18", 15) + "f80164",
         {},
         false,
         kAmountShort},
        {"19",
         [] {
             return Build<Action_19_UsersLendingCreate>([](auto& a) {
                 a.LendingID = Filled<17>(0x19);
                 // The two flags are given opposite values so that a swap shows; they are written
                 // as 01 and 00.
                 a.IsRedemptionOvertime = true;
                 a.IsPublicRedeemable = false;
                 a.AgreedExpireBlockHeight = 0x1000;
                 a.MortgagorAddress = Addr(0x1A);
                 a.LenderAddress = Addr(0x1B);
                 // With the satoshi value present and one name in the list, the size is 84 + 6 + 3
                 // digits = 93.
                 a.MortgageBitcoin = fields::SatoshiVariation::Of(5);
                 a.MortgageDiamondList = Names({"WTYUIA"});
                 a.LoanTotalAmount = Amt(248, {0x64});
                 a.AgreedRedemptionAmount = Amt(248, {0x65});
                 a.PreBurningInterestAmount = Amt(246, {0x64});
             });
         },
         84 + 6 + 3,
         "0013" + R("19", 17) + "01" + "00" + "0000001000" + R("1a", 21) + R("1b", 21) + "01" +
             "0000000000000005" + "01" + sys::ToHex(sys::AsBytes("WTYUIA")) + "f80164" + "f80165" + "f60164",
         {Addr(0x1A), Addr(0x1B)},
         false,
         kAmountShort},
        {"19, no satoshi, no diamond",
         [] {
             return Build<Action_19_UsersLendingCreate>([](auto& a) {
                 // The flags, the height, the satoshi field and the list are left at their
                 // defaults. The last two shrink to one 00 byte each, a flag and a count, so the
                 // size is 84 + 3 - 8 = 79.
                 a.LendingID = Filled<17>(0x19);
                 a.MortgagorAddress = Addr(0x1A);
                 a.LenderAddress = Addr(0x1B);
                 a.LoanTotalAmount = Amt(248, {0x64});
                 a.AgreedRedemptionAmount = Amt(248, {0x65});
                 a.PreBurningInterestAmount = Amt(246, {0x64});
             });
         },
         84 + 3 - 8,
         "0013" + R("19", 17) + "00" + "00" + "0000000000" + R("1a", 21) + R("1b", 21) + "00" + "00" +
             "f80164" + "f80165" + "f60164",
         {Addr(0x1A), Addr(0x1B)},
         false,
         kAmountShort},
        {"20",
         [] {
             return Build<Action_20_UsersLendingRansom>([](auto& a) {
                 a.LendingID = Filled<17>(0x20);
                 a.RansomAmount = Amt(248, {0x01, 0x01});
             });
         },
         21 + 2,
         "0014" + R("20", 17) + "f8020101",
         {},
         false,
         kAmountShort},
        {"21",
         [] {
             return Build<Action_21_ClosePaymentChannelBySetupOnlyLeftAmount>([](auto& a) {
                 a.ChannelId = Filled<16>(0x21);
                 // 20 is the kind, the 16-byte id and the amount's unit and digit count; one digit
                 // makes 21.
                 a.LeftAmount = Amt(248, {0x05});
                 a.LeftSatoshi = fields::SatoshiVariation::Of(9);  // never on the wire
             });
         },
         20 + 1,
         "0015" + R("21", 16) + "f80105",
         {},
         false,
         kAmountShort},
        {"22",
         [] {
             return Build<Action_22_UnilateralClosePaymentChannelByNothing>([](auto& a) {
                 a.ChannelId = Filled<16>(0x22);
                 a.AssertCloseAddress = Addr(0x23);
             });
         },
         39,
         "0016" + R("22", 16) + R("23", 21),
         {Addr(0x23)},
         false,
         kBytesShort},
        {"23",
         [] {
             return Build<Action_23_UnilateralCloseOrRespondChallengePaymentChannelByRealtimeReconciliation>(
                 [](auto& a) {
                     a.AssertAddress = Addr(0x24);
                     // The bill closes the action and ends in a signature, so the last byte
                     // belongs to a raw byte field. The size is 23 for kind and address plus the
                     // bill's 238, or 261.
                     a.Reconciliation = Bill();
                 });
         },
         23 + (244 + 2 - 8),
         "0017" + R("24", 21) + kBillHex,
         {Addr(0x24)},
         false,
         kBytesShort},
        {"24",
         [] {
             return Build<
                 Action_24_UnilateralCloseOrRespondChallengePaymentChannelByChannelChainTransferBody>(
                 [](auto& a) {
                     a.AssertAddress = Addr(0x25);
                     // The form is written before the body, as the expected hex shows. With the
                     // kind and the asserting address the total is 23 + 275 + 83 = 381 bytes.
                     a.ChannelChainTransferData = Form();
                     a.ChannelChainTransferTargetProveBody = Body();
                 });
         },
         46 + kBodySize + 16 * 1 + 21 * 2 + 97 * 2,
         "0018" + R("25", 21) + kFormHex + kBodyHex,
         {Addr(0x25)},
         false,
         kBytesShort},
        {"25",
         [] {
             return Build<Action_25_PaymantChannelAndOnchainAtomicExchange>(
                 [](auto& a) { a.ExchangeEvidence = Evidence(); });
         },
         42 + 2 + 21 * 2 + 97 * 2,
         "0019" + kEvidenceHex,
         {},
         false,
         kBytesShort},
        {"26",
         [] {
             return Build<
                 Action_26_UnilateralCloseOrRespondChallengePaymentChannelByChannelOnchainAtomicExchange>(
                 [](auto& a) {
                     a.AssertAddress = Addr(0x26);
                     // 39 is the kind, the address and this 16-byte checker; the body's 83 bytes
                     // bring it to 122.
                     a.ProveBodyHashChecker = Filled<16>(0x27);
                     a.ChannelChainTransferTargetProveBody = Body();
                 });
         },
         39 + kBodySize,
         "001a" + R("26", 21) + R("27", 16) + kBodyHex,
         {Addr(0x26)},
         false,
         kBytesShort},
        {"27",
         [] {
             return Build<Action_27_ClosePaymentChannelByClaimDistribution>(
                 [](auto& a) { a.ChannelId = Filled<16>(0x28); });
         },
         18,
         "001b" + R("28", 16),
         {},
         false,
         kBytesShort},
        {"28",
         [] {
             return Build<Action_28_FromSatoshiTransfer>([](auto& a) {
                 a.FromAddress = Addr(0x29);
                 a.Amount = 10;
             });
         },
         31,
         "001c" + R("29", 21) + "000000000000000a",
         {Addr(0x29)},
         false,
         kIntShort},
    };
}

TEST(ActionWireForms, EveryKind) {
    // Indexed directly by kind, hence one slot more than kMaxKind. Slot 0 stays false and is not
    // looked at.
    std::vector<bool> seen(kMaxKind + 1, false);
    for (const KindCase& c : KindCases()) {
        SCOPED_TRACE("kind " + c.name);
        const ActionPtr action = c.make();
        seen[action->Kind()] = true;
        auto bytes = action->Serialize();
        // A failed ASSERT leaves the whole test function, so the remaining cases and the coverage
        // loop at the end do not run after it.
        ASSERT_TRUE(bytes.ok()) << bytes.error().text();
        EXPECT_EQ(sys::ToHex(*bytes), c.want_hex);
        // Size() is computed separately from the writing, so it is held against the formula on its
        // own and the byte count against the same formula.
        EXPECT_EQ(action->Size(), c.want_size);
        EXPECT_EQ(bytes->size(), c.want_size);
        EXPECT_EQ(action->RequestSignAddresses(), c.signers);
        EXPECT_EQ(action->IsBurning90PersentTxFees(), c.burns);

        // SerializeTo appends behind what the buffer holds.
        Bytes framed = {0xEE, 0xEE};
        ASSERT_FALSE(action->SerializeTo(framed).failed());
        // Has to be an ASSERT: the comparison below reads bytes->size() bytes from offset 2 and
        // would run off the buffer if fewer had been appended.
        ASSERT_EQ(framed.size(), 2 + bytes->size());
        EXPECT_TRUE(std::equal(bytes->begin(), bytes->end(), framed.begin() + 2));

        // Read back behind the prefix, with bytes after it: same kind, end position, same bytes.
        framed.push_back(0xEE);
        auto parsed = ParseAction(framed, 2);
        ASSERT_TRUE(parsed.ok()) << parsed.error().text();
        // The returned position is absolute in the buffer, not relative to the start: an 18-byte
        // action read from offset 2 ends at 20, and the trailing byte at index 20 is left unread.
        EXPECT_EQ(parsed->seek, 2 + bytes->size());
        EXPECT_EQ(parsed->action->Kind(), action->Kind());
        EXPECT_EQ(parsed->action->Size(), c.want_size);
        auto again = parsed->action->Serialize();
        ASSERT_TRUE(again.ok());
        EXPECT_EQ(*again, *bytes);

        // No shorter buffer reads as a whole action.
        for (size_t len = 0; len < bytes->size(); ++len) {
            auto r = ParseAction(sys::ByteView(*bytes).first(len), 0);
            ASSERT_FALSE(r.ok()) << "parsed from " << len << " bytes";
            // ParseAction wants at least one byte behind the kind, so a buffer holding exactly the
            // kind still fails with its own error. For lengths in between, the text depends on
            // which field was cut, so just the failure is checked.
            if (len <= kKindSize) {
                EXPECT_EQ(r.error().text(), "[ParseAction] seek out of buf len.");
            } else if (len + 1 == bytes->size()) {
                EXPECT_EQ(r.error().text(), c.cut_one_error);
            }
        }
    }
    // Makes a kind added to the range without an entry in the table fail here.
    for (uint16_t k = kMinKind; k <= kMaxKind; ++k) EXPECT_TRUE(seen[k]) << "kind " << k << " has no case";
}

// Covers creation by number, including that an action with nothing set can be written and read
// back. Its optional parts are at their shortest, which the cases above mostly do not reach.
TEST(ActionWireForms, NewActionByKind) {
    for (uint16_t k = kMinKind; k <= kMaxKind; ++k) {
        auto a = NewActionByKind(k);
        ASSERT_TRUE(a.ok()) << k;
        EXPECT_EQ((*a)->Kind(), k);
        // A zero-valued action writes and reads back as itself.
        auto bytes = (*a)->Serialize();
        ASSERT_TRUE(bytes.ok()) << k;
        EXPECT_EQ(bytes->size(), (*a)->Size());
        auto parsed = ParseAction(*bytes, 0);
        ASSERT_TRUE(parsed.ok()) << k << ": " << parsed.error().text();
        EXPECT_EQ(parsed->seek, bytes->size());
    }
    // The neighbours on both sides of the valid range and the largest 16-bit value. The error
    // repeats the number in decimal.
    for (uint16_t k : {0, 29, 65535}) {
        auto a = NewActionByKind(k);
        ASSERT_FALSE(a.ok());
        EXPECT_EQ(a.error().text(), "Cannot find Action kind of " + std::to_string(k));
    }
}

TEST(ActionWireForms, ParseActionErrors) {
    struct Case {
        std::string name;
        std::string hex;
        // Offset in the buffer at which ParseAction starts reading.
        uint32_t seek;
        std::string want;
    };
    const std::string kShort = "[ParseAction] seek out of buf len.";
    // Kinds 0 and 29 carry one spare byte so that they pass the length check and reach the lookup.
    // With seek 1, the buffer 00 01 00 00 is read as kind 0x0100, or 256, with one byte left over.
    // The form's count of ff announces 255 addresses with nothing behind it, and must end in an
    // error.
    std::vector<Case> cases = {
        {"empty", "", 0, kShort},
        {"only the kind", "0001", 0, kShort},
        {"seek at the kind's last byte", "00010000", 1, "Cannot find Action kind of 256"},
        {"seek past the end", "0001" + R("11", 21) + "f80101", 40, kShort},
        {"seek where only the kind remains", "ee0003", 1, kShort},
        {"kind 0", "000000", 0, "Cannot find Action kind of 0"},
        {"kind 29", "001d00", 0, "Cannot find Action kind of 29"},
        {"body short", "0003" + R("31", 15), 0, "[bytesParse] seek out of buf len."},
        {"amount head short", "0001" + R("11", 21) + "f8", 0, "buf length not less than 2."},
        {"diamond list count missing", "0006" + R("61", 42), 0,
         "[DiamondListMaxLen200.Parse] seek out of buf len."},
        {"kind 4 above 20000 without message", "0004" + R("00", 6) + "004e21" + R("00", 61), 0,
         "[bytesParse] seek out of buf len."},
        {"form claims more signers than the buffer holds",
         "0018" + R("25", 21) + "0000000001" + R("07", 16) + "ff", 0, "[bytesParse] seek out of buf len."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = ParseAction(Hex(c.hex), c.seek);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().text(), c.want);
    }
}

TEST(ActionWireForms, DiamondListsThatCannotBeWritten) {
    // One name above the limit of 200. The count of 201 still fits its byte and agrees with the
    // list, so only the quantity rule can reject it.
    std::vector<const char*> many(201, "WTYUIA");
    struct Case {
        std::string name;
        ActionPtr action;
        std::string want;
    };
    std::vector<Case> cases;
    // Each faulty list is put into kinds 6, 15 and 19, the ones in the table above that carry a
    // diamond list. The two lists break different rules and must give different errors.
    for (const auto& [list, want] : std::vector<std::pair<fields::DiamondListMaxLen200, std::string>>{
             {Names(many), "diamonds quantity cannot over 200"},
             {[] {
                  auto l = Names({"WTYUIA", "HXVMEK"});
                  // Claims three names while holding two, which would otherwise put a count on the
                  // wire that does not match the names after it.
                  l.Count = 3;
                  return l;
              }(),
              "diamond list number quantity count error"},
         }) {
        cases.push_back(
            {"6", Build<Action_6_OutfeeQuantityDiamondTransfer>([&](auto& a) { a.DiamondList = list; }),
             want});
        cases.push_back({"15", Build<Action_15_DiamondsSystemLendingCreate>([&](auto& a) {
                             a.MortgageDiamondList = list;
                         }),
                         want});
        cases.push_back({"19",
                         Build<Action_19_UsersLendingCreate>([&](auto& a) { a.MortgageDiamondList = list; }),
                         want});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + ": " + c.want);
        auto bytes = c.action->Serialize();
        ASSERT_FALSE(bytes.ok());
        EXPECT_EQ(bytes.error().text(), c.want);
    }
    // 200 names still write.
    std::vector<const char*> most(200, "WTYUIA");
    // Exactly at the limit the list is accepted: 45 + 6 * 200 = 1245 bytes.
    auto a = Build<Action_6_OutfeeQuantityDiamondTransfer>([&](auto& x) { x.DiamondList = Names(most); });
    auto bytes = a->Serialize();
    ASSERT_TRUE(bytes.ok());
    EXPECT_EQ(bytes->size(), 45u + 6 * 200);
}

TEST(ActionWireForms, DiamondCreateCustomMessage) {
    Action_4_DiamondCreate a;
    // The field is set throughout, so an empty result below comes from the number and not from a
    // missing message.
    a.CustomMessage = Filled<32>(0x44);
    // Checks the accessor on both sides of the limit used by the wire form: numbers up to 20000
    // give an empty result, and 20001 gives the full 32 bytes.
    for (uint32_t number : {0u, 20000u}) {
        a.Number = number;
        EXPECT_TRUE(a.GetRealCustomMessage().empty()) << number;
    }
    a.Number = 20001;
    EXPECT_EQ(a.GetRealCustomMessage(), Bytes(32, 0x44));
}

}  // namespace
}  // namespace tevrin::core::actions
