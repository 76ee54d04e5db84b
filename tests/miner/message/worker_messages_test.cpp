/*
 * Pins the byte layout of PowMasterMsg and of the three messages in worker_messages.hpp. Messages
 * are filled with known values, serialized and compared with written-out hexadecimal, then parsed
 * back and compared field by field, so an error that Serialize and Parse share still shows.
 * Numbers are big-endian and the fields follow one another without padding. Buffers that are cut
 * short, read from a wrong position or carry another head version must fail to parse.
 */
#include "miner/message/worker_messages.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/blocks/block_v1.hpp"
#include "miner/message/pow_master_msg.hpp"
#include "support/hex.hpp"

namespace tevrin::miner::message {
namespace {

using core::sys::Bytes;
using core::sys::ToHex;
using testing::Hex;
using testing::NoSpaces;
using testing::Repeat;

// The head and meta every PowMasterMsg case carries: height 7, time 1549250800, previous hash 11..,
// root 22.., one transaction, nonce 01020304, lowest difficulty, witness stage 0.
constexpr std::string_view kHeadMetaHex =
    "01 0000000007 005c57b0f0 "
    "1111111111111111111111111111111111111111111111111111111111111111 "
    "2222222222222222222222222222222222222222222222222222222222222222 "
    "00000001 01020304 fffffffe 0000";

// Builds the block whose head and meta serialize to kHeadMetaHex; the two must change together.
// Height and time take five bytes each, so 1549250800 is written 005c57b0f0. The witness stage is
// not set here and serializes as 0000.
core::interfaces::BlockPtr HeadMeta() {
    auto block = std::make_shared<core::blocks::Block_v1>();
    block->Height = 7;
    block->Timestamp = 1549250800;
    block->PrevHash.bytes.fill(0x11);
    block->MrklRoot.bytes.fill(0x22);
    block->TransactionCount = 1;
    block->Nonce = 0x01020304;
    block->Difficulty = 0xFFFFFFFE;
    return block;
}

TEST(PowMasterMsg, CodecIsByteExact) {
    struct Case {
        uint8_t status;
        uint32_t number;
        std::string nonce_hex;
        std::string hex;  // status, number, nonce
    };
    // The rows cover all zeros, bytes that all differ so that a swapped order shows, and the
    // largest number and nonce.
    const std::vector<Case> cases = {
        {0, 0, "00000000", "00 00000000 00000000"},
        {1, 0x01020304, "a1b2c3d4", "01 01020304 a1b2c3d4"},
        {4, 0xFFFFFFFF, "ffffffff", "04 ffffffff ffffffff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex);
        PowMasterMsg msg;
        msg.Status = c.status;
        msg.CoinbaseMsgNum = c.number;
        msg.NonceBytes = core::fields::Bytes4(Hex(c.nonce_hex));
        // The head must be set before Serialize, which fails without one, as the test below shows.
        msg.BlockHeadMeta = HeadMeta();
        auto bytes = msg.Serialize();
        ASSERT_TRUE(bytes.ok()) << bytes.error().text();
        const std::string expected = NoSpaces(c.hex) + NoSpaces(kHeadMetaHex);
        EXPECT_EQ(ToHex(*bytes), expected);
        ASSERT_EQ(bytes->size(), kPowMasterMsgSize);

        // Read back behind two leading bytes.
        Bytes buf(2 + bytes->size(), 0xAA);
        // The 0xAA filler differs from every status in the table, so a Parse that ignored its
        // start position would read a wrong status.
        std::copy(bytes->begin(), bytes->end(), buf.begin() + 2);
        PowMasterMsg back;
        auto end = back.Parse(buf, 2);
        ASSERT_TRUE(end.ok()) << end.error().text();
        // The end is counted from the start of the buffer, not from the start position: 2 + 98 =
        // 100.
        EXPECT_EQ(*end, 2 + kPowMasterMsgSize);
        EXPECT_EQ(back.Status.value, c.status);
        EXPECT_EQ(back.CoinbaseMsgNum.value, c.number);
        EXPECT_EQ(back.NonceBytes, msg.NonceBytes);
        // The parsed head is compared through its bytes, which covers all its serialized fields at
        // once.
        auto head = back.BlockHeadMeta->SerializeExcludeTransactions();
        ASSERT_TRUE(head.ok());
        EXPECT_EQ(ToHex(*head), NoSpaces(kHeadMetaHex));
    }
}

TEST(PowMasterMsg, ShortOrForeignBuffersFail) {
    const Bytes full = Hex(NoSpaces("00 00000000 00000000") + NoSpaces(kHeadMetaHex));
    PowMasterMsg msg;
    // A whole message is 98 bytes: 1 for the status, 4 for the number, 4 for the nonce and 89 for
    // the head and meta. This view is one byte short.
    auto short_buf = msg.Parse(core::sys::ByteView(full).first(97), 0);
    ASSERT_FALSE(short_buf.ok());
    EXPECT_EQ(short_buf.error().text(), "size error.");
    // Starting at 1 leaves 97 bytes of the 98 needed.
    EXPECT_EQ(msg.Parse(full, 1).error().text(), "size error.");
    // The start lies past the end of the buffer. In unsigned arithmetic 98 - 200 wraps to a huge
    // number, so this case catches a length check that merely subtracts.
    EXPECT_EQ(msg.Parse(full, 200).error().text(), "size error.");

    Bytes version2 = full;
    // The head begins behind the status, number and nonce, at 1 + 4 + 4 = 9.
    version2[9] = 2;  // the head's version byte
    EXPECT_FALSE(msg.Parse(version2, 0).ok());

    PowMasterMsg empty;
    EXPECT_FALSE(empty.Serialize().ok());
}

TEST(WorkerMessages, CodecsAreByteExact) {
    core::fields::Bytes21 address;
    // The bytes count from 1 to 21 (0x15), so a shifted or reversed address cannot match.
    for (size_t i = 0; i < address.bytes.size(); ++i) address.bytes[i] = static_cast<uint8_t>(i + 1);
    const std::string address_hex = "0102030405060708090a0b0c0d0e0f101112131415";

    MsgWorkerRegistration registration;
    registration.PoolAndWorkerAgreementVersionNumber = 1;
    registration.WorkerKind = 7;
    registration.RewardAddress = address;

    MsgServerResponse response;
    response.RetCode = 3;
    response.RetValue = 0x9A;

    MsgReportMiningResult result;
    result.MiningSuccessed = true;
    // The height takes five bytes on the wire, and this value gives each of them a different
    // digit.
    result.BlockHeight = 0x0102030405;
    result.HeadNonce = core::fields::Bytes4(Hex("deadbeef"));
    result.CoinbaseNonce.bytes.fill(0x5C);

    struct Case {
        std::string name;
        Bytes bytes;
        std::string hex;
        // Parses the bytes into a new message and compares its fields. Hiding the message type
        // behind a function lets one loop run all three kinds. A failed Parse gives false before
        // the fields are looked at, which the shortened buffers below rely on.
        std::function<bool(const Bytes&)> reads_back;
    };
    const std::vector<Case> cases = {
        {"registration", registration.Serialize(), "0001 07" + address_hex,
         [&](const Bytes& b) {
             MsgWorkerRegistration r;
             return r.Parse(b, 0).ok() && r.PoolAndWorkerAgreementVersionNumber.value == 1 &&
                    r.WorkerKind.value == 7 && r.RewardAddress == address;
         }},
        {"response", response.Serialize(), "0003 9a",
         [&](const Bytes& b) {
             MsgServerResponse r;
             return r.Parse(b, 0).ok() && r.RetCode.value == 3 && r.RetValue.value == 0x9A;
         }},
        {"result", result.Serialize(), "01 0102030405 deadbeef" + Repeat("5c", 32),
         [&](const Bytes& b) {
             MsgReportMiningResult r;
             return r.Parse(b, 0).ok() && r.MiningSuccessed.value && r.BlockHeight.value == 0x0102030405 &&
                    r.HeadNonce == result.HeadNonce && r.CoinbaseNonce == result.CoinbaseNonce;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ToHex(c.bytes), NoSpaces(c.hex));
        EXPECT_TRUE(c.reads_back(c.bytes));
        // One byte short does not read.
        EXPECT_FALSE(c.reads_back(Bytes(c.bytes.begin(), c.bytes.end() - 1)));
    }
    // The constants must equal the real lengths: 2 + 1 + 21 = 24 for a registration, 2 + 1 = 3 for
    // a response and 1 + 5 + 4 + 32 = 42 for a result.
    EXPECT_EQ(registration.Serialize().size(), kWorkerRegistrationSize);
    EXPECT_EQ(response.Serialize().size(), kServerResponseSize);
    EXPECT_EQ(result.Serialize().size(), kReportMiningResultSize);
}

}  // namespace
}  // namespace tevrin::miner::message
