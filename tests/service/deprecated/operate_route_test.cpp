// The operate routes over the service: opcodes, hexadecimal bodies, short bodies and transactions.
#include "service/deprecated/operate_route.hpp"

#include <gtest/gtest.h>

#include "core/fields/amount.hpp"
#include "core/stores/balance.hpp"
#include "core/sys/bytes.hpp"
#include "service/deprecated/deprecated_fixture.hpp"

namespace tevrin::service::deprecated {
namespace {

// Copies by range, so the zero bytes of the opcode are kept and do not end the string.
std::string Text(const core::sys::Bytes& b) { return std::string(b.begin(), b.end()); }

class OperateTest : public DeprecatedTest {
  protected:
    void SetUp() override {
        // The override replaces the base version, so it has to be called here by hand before the
        // chain is built on top of it.
        DeprecatedTest::SetUp();
        Build(
            5, [](uint64_t) { return 0xFFFFFFFE; }, [](uint64_t h) { return testing::kTestTimestamp + h; });
    }
    // Opcode 1 and a transfer of one coin from test account 0, funded when `funded`.
    core::sys::Bytes Submission(bool funded, core::fields::Bytes32* hash) {
        // Five coins cover the one sent and the fee. Without them the account has no balance,
        // which is what makes the pool refuse the transaction.
        if (funded) {
            EXPECT_FALSE(chain.root->BalanceSet(
                testing::TestAddress(0),
                core::stores::NewBalanceWithAmount(core::fields::NewAmountByUnit248(5))));
        }
        auto fee = core::fields::NewAmountFromFinString("ㄜ1:244");
        EXPECT_TRUE(fee.ok());
        auto trs = testing::MakeTransfer(testing::TestAccount(0), testing::TestAddress(1),
                                         core::fields::NewAmountByUnit248(1), *fee);
        // The hash is optional, so callers that don't compare it pass a null pointer.
        if (hash) *hash = trs->Hash();
        auto bytes = trs->Serialize();
        EXPECT_TRUE(bytes.ok());
        core::sys::Bytes body = std::move(*bytes);
        // The opcode is four bytes, highest first, and goes in front of the serialised
        // transaction.
        const uint8_t opcode[] = {0, 0, 0, 1};
        body.insert(body.begin(), std::begin(opcode), std::end(opcode));
        return body;
    }
};

TEST_F(OperateTest, MalformedCommandsAreAnsweredByText) {
    struct Case {
        std::string path;
        std::string body;
        std::string reply;
    };
    // Hexadecimal is checked before length: seven digits are a format error, six are a short body.
    // On the raw route the text 0000 is four bytes of 0x30, hence 0x30303030 or 808464432. The raw
    // bodies give their length explicitly because a plain literal would end at its first zero
    // byte.
    const std::vector<Case> cases = {
        {"/operatehex", "0000000200", "not find opcode 2"},
        {"/operatehex", "FFFFFFFF", "not find opcode 4294967295"},
        {"/operatehex", "000000", "body length less than 4"},
        {"/operatehex", "", "body length less than 4"},
        {"/operatehex", "0000001", "body hex format error"},
        {"/operatehex", "0000000g", "body hex format error"},
        {"/operatehex", "00000001", "Transaction format error:\nbuf length over range"},
        {"/operate", std::string("\0\0\0", 3), "body length less than 4"},
        {"/operate", std::string("\0\0\0\x07xyz", 7), "not find opcode 7"},
        {"/operate", "0000", "not find opcode 808464432"},  // the raw route takes no hex
    };
    for (const Case& c : cases) {
        const testing::HttpReply r = Post(c.path, c.body, "application/octet-stream");
        // Errors are told by the text alone: the status stays 200 and no content type is set.
        EXPECT_EQ(r.status, 200) << c.path << " " << c.body;
        EXPECT_EQ(r.body, c.reply) << c.path << " " << c.body;
        EXPECT_EQ(r.Header("content-type"), "") << c.path;
    }
    EXPECT_EQ(pool.Count(), 0u);
}

TEST_F(OperateTest, ATransactionWithTrailingBytesIsPooledAndItsHashGiven) {
    core::fields::Bytes32 hash;
    core::sys::Bytes body = Submission(true, &hash);
    // The four extra bytes are not part of the transaction, so parsing ignores them and the hash
    // stays as it was before.
    body.insert(body.end(), {0xDE, 0xAD, 0xBE, 0xEF});
    const testing::HttpReply r = Post("/operate", Text(body));
    EXPECT_EQ(r.body, "{\"success\":\"Transaction add to MemTxPool successfully !\",\"txhash\":\"" +
                          hash.ToHex() + "\"}");
    EXPECT_EQ(pool.Count(), 1u);
    EXPECT_NE(pool.CheckTxExistByHash(hash), nullptr);
}

TEST_F(OperateTest, HexRouteTakesEitherCaseAndReportsPoolRefusals) {
    core::fields::Bytes32 hash;
    std::string hex = core::sys::ToHex(Submission(false, &hash));
    // The cast to unsigned char is needed because toupper is undefined for negative values.
    for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const testing::HttpReply refused = Post("/operatehex", hex);
    EXPECT_TRUE(refused.body.starts_with("Transaction Add to MemTxPool error: \n")) << refused.body;
    // A reason has to follow the prefix, but its wording is left open.
    EXPECT_GT(refused.body.size(), std::string("Transaction Add to MemTxPool error: \n").size());
    // The refused transaction must not stay behind, because the same one is sent again below.
    EXPECT_EQ(pool.Count(), 0u);

    // Funding the account does not change the transaction, so the hash taken from the first
    // submission still identifies this one.
    const testing::HttpReply added = Post("/operatehex", core::sys::ToHex(Submission(true, nullptr)));
    EXPECT_NE(added.body.find(hash.ToHex()), std::string::npos) << added.body;
    EXPECT_EQ(pool.Count(), 1u);
}

TEST_F(OperateTest, ABrokenTransactionGivesTheParseError) {
    // The account is funded, so the failure can come only from parsing and not from the balance.
    core::sys::Bytes body = Submission(true, nullptr);
    body.resize(body.size() - 10);  // the signatures cut short
    const testing::HttpReply r = Post("/operate", Text(body));
    EXPECT_TRUE(r.body.starts_with("Transaction format error:\n")) << r.body;
    EXPECT_GT(r.body.size(), std::string("Transaction format error:\n").size());
    EXPECT_EQ(pool.Count(), 0u);
}

}  // namespace
}  // namespace tevrin::service::deprecated
