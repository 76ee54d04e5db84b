// The coinbase: wire form with and without its extension, hashes, parse errors and copies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/transactions/dispatch.hpp"
#include "core/transactions/sha3.hpp"
#include "core/transactions/transaction_0_coinbase.hpp"
#include "support/hex.hpp"

namespace tevrin::core::transactions {
namespace {

using sys::Bytes;
using testing::Hex;
using testing::Repeat;

// Builds a coinbase with fixed contents. Witness i gets the bytes 0x70 + i, 0x30 + i and 0x60 + i,
// so the order of the parts can be read directly from the hex.
Transaction_0_Coinbase Coinbase(uint8_t extend, uint8_t witnesses) {
    Transaction_0_Coinbase cb;
    cb.Address = fields::Bytes21(Hex("00" + Repeat("11", 20)));
    cb.Reward.Unit = 248;
    cb.Reward.Dist = 2;
    cb.Reward.Numeral = {0x01, 0x02};
    cb.Message = fields::TrimString16("hello");
    cb.ExtendDataVersion = extend;
    cb.MinerNonce = fields::Bytes32(Hex(Repeat("ab", 32)));
    cb.WitnessCount = witnesses;
    for (uint8_t i = 0; i < witnesses; ++i) {
        cb.WitnessSigs.push_back(0x70 + i);
        fields::Sign s;
        s.PublicKey.bytes.fill(0x30 + i);
        s.Signature.bytes.fill(0x60 + i);
        cb.Witnesses.push_back(s);
    }
    return cb;
}

TEST(Coinbase, WireForm) {
    // The head is 42 bytes: 1 for the type, 21 for the address, 4 for the reward (unit, length,
    // two numeral bytes) and 16 for the message, which is padded with spaces.
    const std::string head = "00" + ("00" + Repeat("11", 20)) + "f8020102" + "68656c6c6f" + Repeat("20", 11);
    struct Case {
        std::string name;
        uint8_t extend;
        uint8_t witnesses;
        std::string hex;
    };
    // In the names n is the numeral's length, here 2, giving 43 and 76 bytes. The value 7 shows
    // that an extension version other than 1 is written as it stands. Witness bytes come first as
    // a group, then the signs of 33 + 64 bytes each.
    const std::vector<Case> cases = {
        {"no extension: 41 + n bytes, no nonce", 0, 0, head + "00"},
        {"extension, no witnesses: 74 + n bytes", 1, 0, head + "01" + Repeat("ab", 32) + "00"},
        {"two witnesses: sigs, then signs", 7, 2,
         head + "07" + Repeat("ab", 32) + "02" + "7071" + Repeat("30", 33) + Repeat("60", 64) +
             Repeat("31", 33) + Repeat("61", 64)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Transaction_0_Coinbase cb = Coinbase(c.extend, c.witnesses);
        auto bytes = cb.Serialize();
        ASSERT_TRUE(bytes.ok());
        EXPECT_EQ(sys::ToHex(*bytes), c.hex);
        // Size() must agree with the bytes actually written.
        EXPECT_EQ(cb.Size(), bytes->size());
        EXPECT_EQ(cb.Hash(), Sha3_256(*bytes));
        EXPECT_EQ(cb.HashWithFee(), cb.Hash());

        auto back = ParseTransaction(*bytes, 0);
        ASSERT_TRUE(back.ok()) << back.error().text();
        EXPECT_EQ(back->second, bytes->size());
        // Serializing the parsed transaction again compares all wire fields at once.
        EXPECT_EQ(*back->first->Serialize(), *bytes);
        EXPECT_EQ(back->first->GetMessage().value, "hello");
    }
}

TEST(Coinbase, NonceCountsOnlyWithExtension) {
    for (uint8_t extend : {0, 1}) {
        Transaction_0_Coinbase cb = Coinbase(extend, 0);
        const auto before = cb.Hash();
        // One flipped bit must change the hash when the nonce is part of the wire form, and must
        // not when the extension is absent.
        cb.MinerNonce.bytes[0] ^= 1;
        EXPECT_EQ(cb.Hash() == before, extend == 0);
    }
}

TEST(Coinbase, ParseErrors) {
    const Bytes whole = *Coinbase(1, 2).Serialize();
    auto cut = [&](size_t n) { return Bytes(whole.begin(), whole.begin() + n); };
    // 43 bytes reach through the extension version, then come the 32-byte nonce and the count, so
    // the witnesses start at 76. The whole text is 76 + 2 + 2 * 97 = 272 bytes.
    const size_t witness_start = 43 + 32 + 1;  // behind the witness count
    struct Case {
        std::string name;
        Bytes buf;
        std::string error;
    };
    // Each cut ends inside or just before one field. For example, 24 falls in the reward at bytes
    // 22 to 25, and 42 ends right before the extension version.
    const std::vector<Case> cases = {
        {"address cut", cut(10), "[bytesParse] seek out of buf len."},
        {"reward cut", cut(24), "buf length error."},
        {"message cut", cut(30), "[trimStringParse] seek out of buf len."},
        {"extension flag missing", cut(42), "[varIntParse] seek out of buf len."},
        {"nonce cut", cut(60), "[bytesParse] seek out of buf len."},
        {"witness count missing", cut(witness_start - 1), "[varIntParse] seek out of buf len."},
        {"ends after the first witness byte", cut(witness_start + 1), "seek out of buf len."},
        {"ends before the second sign", cut(witness_start + 2 + 97), "seek out of buf len."},
        {"second sign cut", cut(witness_start + 2 + 97 + 40), "[bytesParse] seek out of buf len."},
    };
    for (const Case& c : cases) {
        auto got = ParseTransaction(c.buf, 0);
        ASSERT_FALSE(got.ok()) << c.name;
        EXPECT_EQ(got.error().text(), c.error) << c.name;
    }
}

TEST(Coinbase, CopyLeavesFeeTotalsBehind) {
    Transaction_0_Coinbase cb = Coinbase(1, 1);
    // The reward serves here as a convenient non-empty amount.
    cb.TotalFeeUserPayed = cb.Reward;
    cb.TotalFeeMinerReceived = cb.Reward;
    auto copy = cb.Copy();
    // Equal bytes although the copy lacks the totals show that these are not part of the wire
    // form.
    EXPECT_EQ(*copy->Serialize(), *cb.Serialize());
    EXPECT_TRUE(copy->GetFee().IsEmpty());
    EXPECT_TRUE(copy->GetFeeOfMinerRealReceived().IsEmpty());
    EXPECT_EQ(cb.GetFee().Numeral, cb.Reward.Numeral);
    // A coinbase carries no time and needs no signature.
    EXPECT_EQ(copy->GetTimestamp(), 0u);
    EXPECT_TRUE(*copy->VerifyAllNeedSigns());
}

}  // namespace
}  // namespace tevrin::core::transactions
