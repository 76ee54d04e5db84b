// Wire forms, hashes and signature checks of the channel documents and the exchange evidence.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/account/account.hpp"
#include "core/channel/exchange_evidence.hpp"
#include "core/channel/prove_body.hpp"
#include "core/channel/reconciliation_bill.hpp"
#include "core/channel/transfer_form.hpp"
#include "support/field_values.hpp"
#include "support/hex.hpp"
#include "vexlo/hashes/sha3_256.hpp"

namespace tevrin::core::channel {
namespace {

using sys::Bytes;
using testing::Amt;
using testing::FakeSign;
using testing::Hex;
using testing::Repeat;
using testing::SignWith;

// An address of one repeated byte is easy to find in the expected hex. It belongs to no key here,
// so the signature tests use real accounts instead.
fields::Bytes21 Addr(uint8_t fill) { return testing::Filled<21>(fill); }

// The account is created once and lives until the program ends, so the case tables can keep
// pointers to it. The fixed password gives the same key in each run.
const account::Account& Left() {
    static const account::Account a = account::CreateAccountByPassword("channel left party");
    return a;
}
const account::Account& Right() {
    static const account::Account a = account::CreateAccountByPassword("channel right party");
    return a;
}
// This key belongs to neither party. It stands for a signature that is valid in itself but made by
// the wrong account.
const account::Account& Stranger() {
    static const account::Account a = account::CreateAccountByPassword("channel stranger");
    return a;
}

// One satoshi field is empty and the other set, and the balances have one and two numeral bytes,
// so a single sample covers both encodings. The signatures are filler, and tests that check them
// sign the bill again.
OnChainArbitrationBasisReconciliation SampleBill() {
    OnChainArbitrationBasisReconciliation b;
    b.ChannelId.bytes.fill(0x01);
    b.ReuseVersion = 2;
    b.BillAutoNumber = 3;
    b.LeftBalance = Amt(248, {0x05});
    b.RightBalance = Amt(248, {0x01, 0x03});
    b.LeftSatoshi = fields::SatoshiVariation::Empty();
    b.RightSatoshi = fields::SatoshiVariation::Of(7);
    b.LeftSign = FakeSign(0xA1, 0xB1);
    b.RightSign = FakeSign(0xA2, 0xB2);
    return b;
}

// The three amounts use units 247, 248 and 246 with one, two and three numeral bytes, so a mix-up
// between them changes the expected hex.
ChannelChainTransferProveBodyInfo SampleBody() {
    ChannelChainTransferProveBodyInfo p;
    p.ChannelId.bytes.fill(0x02);
    p.ReuseVersion = 1;
    p.BillAutoNumber = 9;
    p.PayDirection = 1;
    p.PayAmount = Amt(247, {0x04});
    p.PaySatoshi = fields::SatoshiVariation::Empty();
    p.LeftBalance = Amt(248, {0x01, 0x00});
    p.RightBalance = Amt(246, {0x02, 0x00, 0x01});
    p.LeftSatoshi = fields::SatoshiVariation::Of(5);
    p.RightSatoshi = fields::SatoshiVariation::Empty();
    p.LeftAddress = Addr(0x31);
    p.RightAddress = Addr(0x32);
    return p;
}

// Counts and lists are separate fields that must be set together: two signers with two addresses
// and two signatures, three channels with three half checkers.
OffChainFormPaymentChannelTransfer SampleForm() {
    OffChainFormPaymentChannelTransfer f;
    f.Timestamp = 0x0102030405;
    f.OrderNoteHashHalfChecker.bytes.fill(0x0E);
    f.MustSignCount = 2;
    f.MustSignAddresses = {Addr(0x41), Addr(0x42)};
    f.ChannelCount = 3;
    f.ChannelTransferProveHashHalfCheckers.resize(3);
    for (int i = 0; i < 3; ++i) f.ChannelTransferProveHashHalfCheckers[i].bytes.fill(0xC1 + i);
    f.MustSigns = {FakeSign(0xA1, 0xB1), FakeSign(0xA2, 0xB2)};
    return f;
}

// AddressCount has to agree with both lists. The evidence check compares all three numbers.
ChannelAmountAndOnChainAmountTransferEachOtherByAtomicExchange SampleEvidence() {
    ChannelAmountAndOnChainAmountTransferEachOtherByAtomicExchange e;
    e.ChannelTranferProveBodyHashChecker.bytes.fill(0xCC);
    e.OnChainTranferToAddress = Addr(0x51);
    e.OnChainTranferAmount = Amt(248, {0x01, 0x02});
    e.AddressCount = 2;
    e.OnchainTransferFromAndMustSignAddresses = {Addr(0x52), Addr(0x53)};
    e.MustSigns = {FakeSign(0xA1, 0xB1), FakeSign(0xA2, 0xB2)};
    return e;
}

// One document type seen through its three wire operations.
struct Doc {
    std::function<Bytes()> serialize;
    std::function<uint32_t()> size;
    std::function<sys::Result<uint32_t>(sys::ByteView, uint32_t)> parse_fresh;  // into a new value
    std::function<Bytes(sys::ByteView, uint32_t)> reserialize;                  // parse, then write again
};

// Hides the document type behind plain functions, so that four different types fit in one case
// table. The value is captured by copy, and changing the original later does not alter the case.
template <typename T>
Doc DocOf(const T& value) {
    return Doc{
        [value] { return value.Serialize(); },
        [value] { return value.Size(); },
        [](sys::ByteView buf, uint32_t seek) { return T().Parse(buf, seek); },
        [](sys::ByteView buf, uint32_t seek) {
            // Parsing into a new value means that a field the parser skipped would keep its
            // default and show as a difference in the bytes written again.
            T t;
            EXPECT_TRUE(t.Parse(buf, seek).ok());
            return t.Serialize();
        },
    };
}

TEST(ChannelDocuments, WireForms) {
    // Each signature is 97 bytes, a 33-byte public key followed by 64 signature bytes. Bill, form
    // and evidence use the same two fillers, so they share this tail.
    const std::string bill_signs = Repeat("a1", 33) + Repeat("b1", 64) + Repeat("a2", 33) + Repeat("b2", 64);
    // These bills differ from each other only in the satoshi fields. An empty one is a single 00
    // byte, a set one is 01 and eight value bytes, so setting both adds 16 bytes: 230 becomes 246.
    OnChainArbitrationBasisReconciliation bill_both_empty = SampleBill();
    bill_both_empty.RightBalance = Amt(248, {0x03});
    bill_both_empty.RightSatoshi = fields::SatoshiVariation::Empty();
    OnChainArbitrationBasisReconciliation bill_both_set = bill_both_empty;
    bill_both_set.LeftSatoshi = fields::SatoshiVariation::Of(1);
    bill_both_set.RightSatoshi = fields::SatoshiVariation::Of(2);
    // Both counts are zero, so just the fixed part is written: 5 + 16 + 1 + 1 = 23 bytes.
    OffChainFormPaymentChannelTransfer form_empty;  // no signer, no channel

    struct Case {
        std::string name;
        Doc doc;
        // The sums in the table start from the size with satoshi fields set and amounts without
        // numerals. The bill has 244, plus 1 and 2 numeral bytes, less 8 for its empty satoshi:
        // 239.
        uint32_t want_size;
        std::string want_hex;
        // The error tells which kind of field was being read. The empty form ends in its channel
        // count, an integer, and the other documents end in raw signature or address bytes.
        std::string cut_one_error;  // parsing all but the last byte
    };
    std::vector<Case> cases = {
        {"bill", DocOf(SampleBill()), 244 + 1 + 2 - 8,
         Repeat("01", 16) + "00000002" + "0000000000000003" + "f80105" + "f8020103" + "00" + "01" +
             "0000000000000007" + bill_signs,
         "[bytesParse] seek out of buf len."},
        {"bill, both satoshi empty, one-byte numerals", DocOf(bill_both_empty), 230,
         Repeat("01", 16) + "00000002" + "0000000000000003" + "f80105" + "f80103" + "00" + "00" + bill_signs,
         "[bytesParse] seek out of buf len."},
        {"bill, both satoshi set", DocOf(bill_both_set), 246,
         Repeat("01", 16) + "00000002" + "0000000000000003" + "f80105" + "f80103" + "01" +
             "0000000000000001" + "01" + "0000000000000002" + bill_signs,
         "[bytesParse] seek out of buf len."},
        {"prove body", DocOf(SampleBody()), 104 + 1 + 2 + 3 - 8 - 8,
         Repeat("02", 16) + "00000001" + "0000000000000009" + "01" + "f70104" + "00" + "f8020100" +
             "f603020001" + "01" + "0000000000000005" + "00" + Repeat("31", 21) + Repeat("32", 21),
         "[bytesParse] seek out of buf len."},
        {"transfer form", DocOf(SampleForm()), 23 + 2 * 21 + 3 * 16 + 2 * 97,
         "0102030405" + Repeat("0e", 16) + "02" + Repeat("41", 21) + Repeat("42", 21) + "03" +
             Repeat("c1", 16) + Repeat("c2", 16) + Repeat("c3", 16) + bill_signs,
         "[bytesParse] seek out of buf len."},
        {"transfer form, empty lists", DocOf(form_empty), 23, Repeat("00", 23),
         "[varIntParse] seek out of buf len."},
        {"exchange evidence", DocOf(SampleEvidence()), 40 + 2 + 2 * 21 + 2 * 97,
         Repeat("cc", 16) + Repeat("51", 21) + "f8020102" + "02" + Repeat("52", 21) + Repeat("53", 21) +
             bill_signs,
         "[bytesParse] seek out of buf len."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = c.doc.serialize();
        // The hex fixes order and content of the fields. The size is then compared twice, because
        // Size() is a separate calculation that could drift from what Serialize writes.
        EXPECT_EQ(sys::ToHex(bytes), c.want_hex);
        EXPECT_EQ(c.doc.size(), c.want_size);
        EXPECT_EQ(bytes.size(), c.want_size);

        // Read behind a prefix: the position lands on the end, and writing again gives the same bytes.
        Bytes framed = {0xEE, 0xEE, 0xEE};
        framed.insert(framed.end(), bytes.begin(), bytes.end());
        auto end = c.doc.parse_fresh(framed, 3);
        ASSERT_TRUE(end.ok()) << end.error().text();
        // The returned position is absolute: the 3 prefix bytes plus the length of the document.
        EXPECT_EQ(*end, framed.size());
        EXPECT_EQ(c.doc.reserialize(framed, 3), bytes);

        // No shorter buffer reads as a whole document.
        for (size_t len = 0; len < bytes.size(); ++len) {
            // Cuts at each length from 0 to one byte short, which puts the end inside every field
            // once. Only the longest cut has its error text fixed.
            auto r = c.doc.parse_fresh(sys::ByteView(bytes).first(len), 0);
            ASSERT_FALSE(r.ok()) << "parsed from " << len << " bytes";
            if (len + 1 == bytes.size()) {
                EXPECT_EQ(r.error().text(), c.cut_one_error);
            }
        }
    }
}

TEST(ChannelDocuments, ArbitrationGetters) {
    const OnChainArbitrationBasisReconciliation bill = SampleBill();
    const ChannelChainTransferProveBodyInfo body = SampleBody();
    // The getters are called through the common base type, since an arbitration may rest on a bill
    // or on a prove body.
    const OnChainChannelPaymentArbitrationReconciliationBasis& a = bill;
    const OnChainChannelPaymentArbitrationReconciliationBasis& b = body;
    EXPECT_EQ(a.GetChannelId(), bill.ChannelId);
    EXPECT_EQ(a.GetReuseVersion(), 2u);
    EXPECT_EQ(a.GetAutoNumber(), 3u);
    EXPECT_TRUE(a.GetLeftBalance().Equal(bill.LeftBalance));
    EXPECT_TRUE(a.GetRightBalance().Equal(bill.RightBalance));
    // An empty satoshi reads as 0 through the getter, so a caller cannot tell it from a set value
    // of 0. On the wire the two differ.
    EXPECT_EQ(a.GetLeftSatoshi().value, 0u);  // empty
    EXPECT_EQ(a.GetRightSatoshi().value, 7u);
    EXPECT_EQ(b.GetChannelId(), body.ChannelId);
    EXPECT_EQ(b.GetAutoNumber(), 9u);
    EXPECT_EQ(b.GetLeftSatoshi().value, 5u);
    EXPECT_EQ(b.GetRightSatoshi().value, 0u);
    // A prove body takes its authority from what names it.
    EXPECT_FALSE(b.CheckAddressAndSign(Addr(1), Addr(2)).failed());
}

TEST(ChannelDocuments, BillSignedContentAndHash) {
    const OnChainArbitrationBasisReconciliation bill = SampleBill();
    const Bytes all = bill.Serialize();
    const Bytes signed_part = bill.SerializeForSign();
    // Everything but the two 97-byte signatures.
    ASSERT_EQ(signed_part.size(), all.size() - 2 * fields::Sign::kSize);
    EXPECT_TRUE(std::equal(signed_part.begin(), signed_part.end(), all.begin()));
    fields::Bytes32 want;
    vexlo::Sha3_256Digest(signed_part.data(), signed_part.size(), want.bytes.data());
    EXPECT_EQ(bill.SignStuffHash(), want);
    // The signatures are outside the hash; every signed field is inside it.
    OnChainArbitrationBasisReconciliation other = bill;
    other.LeftSign = FakeSign(0x01, 0x02);
    // Because signatures are outside the hash, the second party can sign after the first without
    // making the first signature invalid.
    EXPECT_EQ(other.SignStuffHash(), want);
    other.RightSatoshi = fields::SatoshiVariation::Of(8);
    EXPECT_NE(other.SignStuffHash(), want);
}

TEST(ChannelDocuments, BillSignatureCheck) {
    const fields::Bytes21 left = Left().Address;
    const fields::Bytes21 right = Right().Address;
    const std::string left_fail = "Left account " + Left().AddressReadable + " verify signature fail.";
    const std::string right_fail = "Right account " + Right().AddressReadable + " verify signature fail.";

    struct Case {
        std::string name;
        // Gets a correctly signed bill and breaks one thing in it. A spoiler that signs again must
        // do so over the hash it wants to have signed.
        std::function<void(OnChainArbitrationBasisReconciliation&)> spoil;  // after both parties signed
        std::string want;                                                   // "" for success
    };
    // A balance changed after signing invalidates both signatures, yet the left one is reported:
    // the left party is checked first and the check stops there.
    std::vector<Case> cases = {
        {"both parties signed", [](auto&) {}, ""},
        {"left signed by a key of another address",
         [](auto& b) { b.LeftSign = SignWith(Stranger(), b.SignStuffHash()); }, left_fail},
        {"left key right, signature over other content",
         [](auto& b) {
             auto changed = b;
             // The left key itself is right here, but it signs a bill numbered 4 while the checked
             // bill has number 3. The address matches and only the signature test can refuse it.
             changed.BillAutoNumber = 4;
             b.LeftSign = SignWith(Left(), changed.SignStuffHash());
         },
         left_fail},
        {"right signature missing", [](auto& b) { b.RightSign = fields::CreateEmptySign(); }, right_fail},
        {"right signed by the left key", [](auto& b) { b.RightSign = SignWith(Left(), b.SignStuffHash()); },
         right_fail},
        {"balance changed after signing", [](auto& b) { b.LeftBalance = Amt(248, {0x06}); }, left_fail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnChainArbitrationBasisReconciliation bill = SampleBill();
        bill.LeftSign = SignWith(Left(), bill.SignStuffHash());
        bill.RightSign = SignWith(Right(), bill.SignStuffHash());
        c.spoil(bill);
        // The check must hold on the bill as the chain reads it.
        OnChainArbitrationBasisReconciliation read;
        // Writing and parsing in between makes sure that no signed field is lost or altered on the
        // wire, which would change the hash and fail the good case.
        ASSERT_TRUE(read.Parse(bill.Serialize(), 0).ok());
        EXPECT_EQ(read.CheckAddressAndSign(left, right).text(), c.want);
    }
    // The parties' order matters.
    OnChainArbitrationBasisReconciliation bill = SampleBill();
    bill.LeftSign = SignWith(Left(), bill.SignStuffHash());
    bill.RightSign = SignWith(Right(), bill.SignStuffHash());
    // The caller decides who counts as left. With the addresses exchanged, the left signature is
    // compared with the right party's address, and the error names that address.
    EXPECT_EQ(bill.CheckAddressAndSign(right, left).text(),
              "Left account " + Right().AddressReadable + " verify signature fail.");
}

TEST(ChannelDocuments, ProveBodyHalfChecker) {
    const ChannelChainTransferProveBodyInfo body = SampleBody();
    const Bytes bytes = body.Serialize();
    fields::Bytes32 full;
    vexlo::Sha3_256Digest(bytes.data(), bytes.size(), full.bytes.data());
    // A prove body carries no signatures, so the digest covers all its bytes. The half checker is
    // the 16-byte part of that digest which transfer forms list for each channel.
    EXPECT_EQ(body.GetSignStuffHashHalfChecker(), full.GetHalfChecker());

    // Fields no rule examines are still fixed by the checker.
    std::vector<std::function<void(ChannelChainTransferProveBodyInfo&)>> changes = {
        [](auto& p) { p.PayDirection = 2; },
        [](auto& p) { p.PayAmount = Amt(247, {0x05}); },
        [](auto& p) { p.PaySatoshi = fields::SatoshiVariation::Of(0); },
        [](auto& p) { p.RightAddress = Addr(0x33); },
        [](auto& p) { p.BillAutoNumber = 10; },
    };
    // Each change starts from a new copy, so it must alter the checker by itself. Even an empty
    // PaySatoshi turned into a set 0 counts, because 00 becomes 01 and eight zero bytes.
    for (size_t i = 0; i < changes.size(); ++i) {
        ChannelChainTransferProveBodyInfo changed = body;
        changes[i](changed);
        EXPECT_NE(changed.GetSignStuffHashHalfChecker(), body.GetSignStuffHashHalfChecker())
            << "change " << i;
    }
}

// A form over one channel, signed by the given accounts in order.
OffChainFormPaymentChannelTransfer SignedForm(const std::vector<const account::Account*>& signers) {
    // Count and addresses are part of the signed content, so they are filled in before the first
    // signature. The signatures are not, so all signers sign the same hash while the list grows.
    // The sample's half checkers stay.
    OffChainFormPaymentChannelTransfer f = SampleForm();
    f.MustSignCount = static_cast<uint8_t>(signers.size());
    f.MustSignAddresses.clear();
    for (const auto* s : signers) f.MustSignAddresses.push_back(s->Address);
    f.MustSigns.clear();
    for (const auto* s : signers) f.MustSigns.push_back(SignWith(*s, f.SignStuffHash()));
    return f;
}

TEST(ChannelDocuments, TransferFormSignatureCheck) {
    const std::string right_text = Right().AddressReadable;
    struct Case {
        std::string name;
        std::function<OffChainFormPaymentChannelTransfer()> make;
        std::string want;
    };
    // The cases follow the order of the checks: the signer count, then the list lengths, then for
    // each signer the address made from the key and last the signature.
    std::vector<Case> cases = {
        {"both signed",
         [] {
             return SignedForm({&Left(), &Right()});
         },
         ""},
        {"three signers, one repeated",
         [] {
             return SignedForm({&Left(), &Right(), &Left()});
         },
         ""},
        {"one signer", [] { return SignedForm({&Left()}); }, "MustSignCount error."},
        {"201 signers",
         [] {
             auto f = SignedForm({&Left(), &Right()});
             // The lists still hold two entries, but the error is about the count, so the range is
             // tested before the lengths are compared.
             f.MustSignCount = 201;
             return f;
         },
         "MustSignCount error."},
        {"two addresses, one signature",
         [] {
             auto f = SignedForm({&Left(), &Right()});
             f.MustSigns.pop_back();
             return f;
         },
         "Addresses or Signs length error."},
        {"signed by only one party: second signature by another key",
         [] {
             auto f = SignedForm({&Left(), &Right()});
             // The signature is correct for its own key. It fails earlier, because the address
             // derived from that key is not the second one listed.
             f.MustSigns[1] = SignWith(Stranger(), f.SignStuffHash());
             return f;
         },
         "Address not match, need " + right_text + " nut got " + Stranger().AddressReadable + "."},
        {"second party's key over other content",
         [] {
             auto f = SignedForm({&Left(), &Right()});
             auto other = f;
             // Flips one bit in a copy, so the right party's key signs a different hash. The
             // address check passes and the verification fails.
             other.ChannelTransferProveHashHalfCheckers[0].bytes[0] ^= 1;
             f.MustSigns[1] = SignWith(Right(), other.SignStuffHash());
             return f;
         },
         "account " + right_text + " verify signature fail."},
        {"half checker changed after signing",
         [] {
             auto f = SignedForm({&Left(), &Right()});
             // This spoils both signatures. The first signer in the list is the one reported.
             f.ChannelTransferProveHashHalfCheckers[2].bytes[5] ^= 1;
             return f;
         },
         "account " + Left().AddressReadable + " verify signature fail."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OffChainFormPaymentChannelTransfer f = c.make();
        EXPECT_EQ(f.CheckMustAddressAndSigns().text(), c.want);
    }
    // The signed content is the unsigned form: the prefix followed by the half checkers.
    const auto f = SignedForm({&Left(), &Right()});
    Bytes want = f.SerializeForPrefixSignStuff();
    // The prefix is the 23 fixed bytes and two 21-byte addresses, 65 in all. With three half
    // checkers of 16 bytes, the signed content comes to 113.
    EXPECT_EQ(want.size(), 23u + 2 * 21);
    for (const auto& h : f.ChannelTransferProveHashHalfCheckers)
        want.insert(want.end(), h.bytes.begin(), h.bytes.end());
    EXPECT_EQ(f.SerializeNoSign(), want);
}

// As with the form, the addresses are set before signing because the hash covers them. The
// narrowing cast suits these short lists, as a count over 255 would wrap.
ChannelAmountAndOnChainAmountTransferEachOtherByAtomicExchange SignedEvidence(
    const std::vector<const account::Account*>& signers) {
    auto e = SampleEvidence();
    e.AddressCount = static_cast<uint8_t>(signers.size());
    e.OnchainTransferFromAndMustSignAddresses.clear();
    for (const auto* s : signers) e.OnchainTransferFromAndMustSignAddresses.push_back(s->Address);
    e.MustSigns.clear();
    for (const auto* s : signers) e.MustSigns.push_back(SignWith(*s, e.SignStuffHash()));
    return e;
}

TEST(ChannelDocuments, ExchangeEvidenceSignatureCheck) {
    struct Case {
        std::string name;
        std::function<ChannelAmountAndOnChainAmountTransferEachOtherByAtomicExchange()> make;
        std::string want;
    };
    // The three numbers in the length error are the address list, AddressCount and the signature
    // list. In "2, 3, 2" the count of 3 is within the range but differs from both lists.
    std::vector<Case> cases = {
        {"two signers",
         [] {
             return SignedEvidence({&Left(), &Right()});
         },
         ""},
        {"three signers",
         [] {
             return SignedEvidence({&Left(), &Right(), &Stranger()});
         },
         ""},
        {"four signers",
         [] {
             // Repeating an account does not matter here. Four entries are refused by their number
             // before any signature is looked at.
             return SignedEvidence({&Left(), &Right(), &Stranger(), &Left()});
         },
         "Address or Sign length error, need 2~3 but got 4, 4, 4."},
        {"one signer", [] { return SignedEvidence({&Left()}); },
         "Address or Sign length error, need 2~3 but got 1, 1, 1."},
        {"count differs from the list",
         [] {
             auto e = SignedEvidence({&Left(), &Right()});
             e.AddressCount = 3;
             return e;
         },
         "Address or Sign length error, need 2~3 but got 2, 3, 2."},
        {"a signature short",
         [] {
             auto e = SignedEvidence({&Left(), &Right()});
             e.MustSigns.pop_back();
             return e;
         },
         "Address or Sign length error, need 2~3 but got 2, 2, 1."},
        {"second signer's key does not make the second address",
         [] {
             auto e = SignedEvidence({&Left(), &Right()});
             // The signature covers the right content, so it is the address of the signing key
             // that does not match.
             e.MustSigns[1] = SignWith(Stranger(), e.SignStuffHash());
             return e;
         },
         "Address not match, need " + Right().AddressReadable + " nut got " + Stranger().AddressReadable +
             "."},
        {"amount changed after signing",
         [] {
             auto e = SignedEvidence({&Left(), &Right()});
             // The amount is part of the signed content, so no signature holds any more and the
             // check ends at the first signer.
             e.OnChainTranferAmount = Amt(248, {0x09});
             return e;
         },
         "Left account " + Left().AddressReadable + " verify signature fail."},
        {"second signature over other content",
         [] {
             auto e = SignedEvidence({&Left(), &Right()});
             auto other = e;
             other.OnChainTranferToAddress = Addr(0x77);
             // The key matches the second address, and the signature was made for another
             // receiving address. The message has the same opening words as for the first signer;
             // the address tells them apart.
             e.MustSigns[1] = SignWith(Right(), other.SignStuffHash());
             return e;
         },
         "Left account " + Right().AddressReadable + " verify signature fail."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto e = c.make();
        EXPECT_EQ(e.CheckMustAddressAndSigns().text(), c.want);
    }
    // The signed content stops before the signatures.
    const auto e = SignedEvidence({&Left(), &Right()});
    const Bytes all = e.Serialize();
    const Bytes unsigned_form = e.SerializeNoSign();
    // Without signatures this evidence is 16 + 21 + 4 + 1 + 42 = 84 bytes: checker, receiver,
    // amount, count and two addresses. They must equal the start of the full form, so a signature
    // field placed earlier would break the check.
    ASSERT_EQ(unsigned_form.size(), all.size() - 2 * fields::Sign::kSize);
    EXPECT_TRUE(std::equal(unsigned_form.begin(), unsigned_form.end(), all.begin()));
}

}  // namespace
}  // namespace tevrin::core::channel
