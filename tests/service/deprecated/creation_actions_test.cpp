// The older interface's creation actions: accounts, an unsubmitted coin transfer, a pooled diamond
// transfer with a separate fee payer, and the fee raise of a pooled transaction.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/account/account.hpp"
#include "core/actions/diamond_actions.hpp"
#include "core/actions/transfer_actions.hpp"
#include "core/stores/diamond.hpp"
#include "core/sys/clock.hpp"
#include "core/transactions/dispatch.hpp"
#include "service/deprecated/actions_fixture.hpp"
#include "support/hex.hpp"

namespace tevrin::service::deprecated {
namespace {

using core::fields::NewAmountByUnit248;
using testing::Repeat;
using testing::TestAccount;
using testing::TestAddress;

// The transaction of a "txbody" text; a malformed one fails the test.
core::interfaces::TransactionPtr ParseBody(const std::string& hex) {
    // EXPECT_TRUE records a failure and carries on, where ASSERT_TRUE could not be used because it
    // returns void from a function that must give a value. The last line therefore still has to
    // handle a failed parse, and gives null.
    auto parsed = core::transactions::ParseTransaction(testing::Hex(hex), 0);
    EXPECT_TRUE(parsed.ok()) << parsed.error().text();
    return parsed.ok() ? parsed->first : nullptr;
}

// Checks two separate outcomes: the verification may fail with an error, or run and answer false.
// The ASSERT leaves only this helper, so a calling test goes on after it, but it keeps the last
// line from reading a result that is not there.
void ExpectSigned(const core::interfaces::Transaction& trs) {
    auto verified = trs.VerifyAllNeedSigns();
    ASSERT_TRUE(verified.ok()) << verified.error().text();
    EXPECT_TRUE(*verified);
}

// One parameter changed, or left out, and the error it gives.
struct ErrCase {
    std::string key;
    std::optional<std::string> value;  // nothing: the key is left out
    std::string err;
};

// Takes the parameters by value, so each case starts from an untouched base set. A value replaces
// the key or adds it: {"timestamp", "abc"} adds a key that the base set of CreateTxErrors lacks,
// while {"to", nothing} removes one.
Params Changed(Params params, const ErrCase& c) {
    if (c.value) {
        params[c.key] = *c.value;
    } else {
        params.erase(c.key);
    }
    return params;
}

class CreationActionsTest : public ActionsTest {
  protected:
    // The clock is fixed so that a transaction created without a timestamp carries a known one;
    // the tests below expect exactly 1700000000.
    void SetUp() override { core::sys::SetUnixNowForTests(1700000000); }
    const core::account::Account payer_ = TestAccount(1);
    // The second account, reached through the password "tevrin-test-2". It owns the diamonds in
    // DiamondTransferTest, and elsewhere its password serves as a valid one that does not belong
    // to the payer.
    const core::account::Account owner_ = TestAccount(2);
};

TEST_F(CreationActionsTest, AccountsFromAPasswordOrAtRandom) {
    // Test account 1 is the password account of "tevrin-test-1".
    const ResultMap reply = Call("passwd", {{"password", "tevrin-test-1"}});
    // The whole map is compared, so a missing key, an additional key or an error reply fails as
    // well as a wrong value.
    EXPECT_EQ(reply, (ResultMap{{"address", payer_.AddressReadable},
                                {"public_key", payer_.PublicKey.ToHex()},
                                {"private_key", payer_.PrivateKey.ToHex()}}));
    // A compressed public key has 33 bytes, which gives 66 hex digits.
    EXPECT_EQ(reply.at("public_key").size(), 66u);
    EXPECT_EQ(Call("passwd", {{"password", "tevrin-test-1"}}), reply);
    EXPECT_EQ(Call("passwd"), (ResultMap{{"err", "password must"}}));

    const ResultMap first = Call("newacc");
    const ResultMap second = Call("newacc");
    EXPECT_NE(first.at("private_key"), second.at("private_key"));
    // A random account has no known values to compare with. The private key is the one value from
    // which the other two follow, so the account is rebuilt from it and the reply must match in
    // all three.
    auto account = core::account::GetAccountByPriviteKey(testing::Hex(first.at("private_key")));
    ASSERT_TRUE(account.ok());
    EXPECT_EQ(first, (ResultMap{{"address", account->AddressReadable},
                                {"public_key", account->PublicKey.ToHex()},
                                {"private_key", account->PrivateKey.ToHex()}}));
}

TEST_F(CreationActionsTest, CreateTxSignsATransferItDoesNotSubmit) {
    const ResultMap reply = Call("createtx", {{"password", payer_.PrivateKey.ToHex()},
                                              {"from", payer_.AddressReadable},
                                              {"to", TestAddress(3).ToReadable()},
                                              {"amount", "ㄜ3:248"},
                                              {"fee", "ㄜ1:244"},
                                              {"timestamp", "1600000000"}});
    // Checking the keys first guards the at() calls below. An error reply holds the single key
    // "err", so the first value, printed on failure, is then the error text.
    ASSERT_EQ(Keys(reply), (std::vector<std::string>{"txbody", "txhash"})) << reply.begin()->second;
    const core::interfaces::TransactionPtr trs = ParseBody(reply.at("txbody"));
    ASSERT_NE(trs, nullptr);
    EXPECT_EQ(reply.at("txhash"), trs->Hash().ToHex());
    // The timestamp given differs from the test clock's 1700000000, so this shows that the
    // parameter was used and not the current time.
    EXPECT_EQ(trs->GetTimestamp(), 1600000000u);
    EXPECT_EQ(trs->GetAddress(), payer_.Address);
    EXPECT_EQ(trs->GetFee().ToFinString(), "ㄜ1:244");
    ASSERT_EQ(trs->GetActions().size(), 1u);
    auto* transfer =
        dynamic_cast<const core::actions::Action_1_SimpleToTransfer*>(trs->GetActions()[0].get());
    // The cast gives null for any other kind of action, so this line checks the kind before the
    // fields are read.
    ASSERT_NE(transfer, nullptr);
    EXPECT_EQ(transfer->ToAddress, TestAddress(3));
    EXPECT_EQ(transfer->Amount.ToFinString(), "ㄜ3:248");
    ExpectSigned(*trs);
    // The pool is still empty: the caller gets the signed body back and has to submit it in a
    // separate step.
    EXPECT_EQ(pool.Count(), 0u);

    // Without a timestamp: now. Upper-case key digits are a key too.
    std::string upper = payer_.PrivateKey.ToHex();
    // Only the letters a to f change; the digits stay. The cast to unsigned char is needed because
    // std::toupper is undefined for negative values other than EOF.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const ResultMap now = Call("createtx", {{"password", upper},
                                            {"from", payer_.AddressReadable},
                                            {"to", TestAddress(3).ToReadable()},
                                            {"amount", "ㄜ3:248"},
                                            {"fee", "ㄜ1:244"}});
    ASSERT_EQ(now.count("txbody"), 1u) << now.begin()->second;
    EXPECT_EQ(ParseBody(now.at("txbody"))->GetTimestamp(), 1700000000u);

    // The ends of what the 5-byte field holds are written as given.
    for (const uint64_t timestamp : {uint64_t{0}, uint64_t{1099511627775}}) {
        // The two texts are "+0" and "+1099511627775", so a leading plus sign is accepted too. The
        // larger is 2^40 - 1, the highest value of 5 bytes.
        const ResultMap edge = Call("createtx", {{"password", payer_.PrivateKey.ToHex()},
                                                 {"from", payer_.AddressReadable},
                                                 {"to", TestAddress(3).ToReadable()},
                                                 {"amount", "ㄜ3:248"},
                                                 {"fee", "ㄜ1:244"},
                                                 {"timestamp", "+" + std::to_string(timestamp)}});
        ASSERT_EQ(edge.count("txbody"), 1u) << edge.begin()->second;
        // For 0 this also shows that a given zero is kept as it is and not treated like a missing
        // timestamp, which would give the clock's time.
        EXPECT_EQ(ParseBody(edge.at("txbody"))->GetTimestamp(), timestamp);
    }
}

// A text is taken as a private key only if it has the form of one, 64 hex digits. Sixty-three
// times "a" is hex but one digit short, and sixty-four times "g" has the length but no hex digits,
// so both are passwords.
TEST_F(CreationActionsTest, CreateTxTakesOtherTextsAsPasswords) {
    const std::vector<std::string> passwords = {"tevrin-test-1", Repeat("a", 63), Repeat("g", 64), ""};
    for (const std::string& password : passwords) {
        // The expected account is made directly from the text. Its address must also be sent as
        // "from", since createtx refuses a key that does not belong to that address.
        const core::account::Account account = core::account::CreateAccountByPassword(password);
        const ResultMap reply = Call("createtx", {{"password", password},
                                                  {"from", account.AddressReadable},
                                                  {"to", TestAddress(3).ToReadable()},
                                                  {"amount", "ㄜ1:248"},
                                                  {"fee", "ㄜ1:244"}});
        ASSERT_EQ(reply.count("txbody"), 1u) << password << ": " << reply.begin()->second;
        EXPECT_EQ(ParseBody(reply.at("txbody"))->GetAddress(), account.Address) << password;
    }
}

TEST_F(CreationActionsTest, CreateTxErrors) {
    // This set is accepted as it stands, so each error below comes from the one change made to it.
    // It has no timestamp; the timestamp cases add the key.
    const Params good{{"password", payer_.PrivateKey.ToHex()},
                      {"from", payer_.AddressReadable},
                      {"to", TestAddress(3).ToReadable()},
                      {"amount", "ㄜ3:248"},
                      {"fee", "ㄜ1:244"}};
    // The key is checked against "from", and the message repeats "from" as given, so leaving it
    // out ends the message after "address ". A timestamp that is no number gives "timestamp
    // error", while a readable one outside the field gives the range: 1099511627776 is 2^40, the
    // first value too large, and -9223372036854775808 is the lowest 64-bit integer, still read as
    // a number.
    const std::vector<ErrCase> cases = {
        {"password", std::nullopt, "password must"},
        {"password", Repeat("00", 32), "Privite Key Error"},
        {"password", "tevrin-test-2", "Privite Key error with address " + payer_.AddressReadable},
        {"from", TestAddress(2).ToReadable(),
         "Privite Key error with address " + TestAddress(2).ToReadable()},
        {"from", std::nullopt, "Privite Key error with address "},
        {"to", "1111", "Address format error"},
        {"to", std::nullopt, "Address format error"},
        {"amount", "3", "format error"},
        {"fee", "ㄜ1:x", "format error"},
        {"timestamp", "abc", "timestamp error"},
        {"timestamp", "", "timestamp error"},
        // The field holds 5 bytes: other values would be cut to other bits, not written.
        {"timestamp", "99999999999999", "timestamp 99999999999999 out of range 0 to 1099511627775"},
        {"timestamp", "1099511627776", "timestamp 1099511627776 out of range 0 to 1099511627775"},
        {"timestamp", "-5", "timestamp -5 out of range 0 to 1099511627775"},
        {"timestamp", "-9223372036854775808",
         "timestamp -9223372036854775808 out of range 0 to 1099511627775"},
    };
    for (const ErrCase& c : cases) {
        const Params params = Changed(good, c);
        EXPECT_EQ(Call("createtx", params), (ResultMap{{"err", c.err}}))
            << c.key << "=" << c.value.value_or("(none)");
    }
}

// Adds the ledger state that a diamond transfer needs: a payer with coins and a separate owner
// with three diamonds. The pool validates against this state, so it has to be in place before the
// first call.
class DiamondTransferTest : public CreationActionsTest {
  protected:
    void SetUp() override {
        // This override replaces the base SetUp, so the base has to be called here or the clock
        // would not be fixed.
        CreationActionsTest::SetUp();
        Fund(payer_.Address, 10);
        core::stores::Balance owner = core::stores::NewEmptyBalance();
        // The count in the balance matches the three names entered for the same owner in the loop
        // below; a name added there needs a change here too.
        owner.Diamond = 3;
        // The state's setters return an error that tests false on success, hence ASSERT_FALSE.
        ASSERT_FALSE(chain.root->BalanceSet(owner_.Address, owner));
        for (const char* name : {"WTYUIA", "HXVMEK", "BSZNWT"}) {
            ASSERT_FALSE(chain.root->DiamondSet(core::fields::Bytes6(core::sys::AsBytes(name)),
                                                core::stores::NewDiamond(owner_.Address)));
        }
    }
    // One password is a private key in hex and the other a plain text, so a successful call covers
    // both forms.
    Params Good() const {
        return {{"fee_password", payer_.PrivateKey.ToHex()},
                {"diamond_password", "tevrin-test-2"},
                {"to_address", TestAddress(3).ToReadable()},
                {"diamonds", "WTYUIA,HXVMEK,BSZNWT"}};
    }
};

TEST_F(DiamondTransferTest, ThePayerPaysPerDiamondAndBothSign) {
    EXPECT_EQ(Call("transferdiamonds", Good()), (ResultMap{{"status", "ok"}}));
    const std::vector<core::interfaces::TransactionPtr> pooled = pool.CopyTxsOrderByFeePurity(0, 0, 0);
    ASSERT_EQ(pooled.size(), 1u);
    const core::interfaces::Transaction& trs = *pooled[0];
    EXPECT_EQ(trs.GetAddress(), payer_.Address);
    // The request names no fee; the action sets it, and for these three diamonds it comes to
    // ㄜ4:244.
    EXPECT_EQ(trs.GetFee().ToFinString(), "ㄜ4:244");
    EXPECT_EQ(trs.GetTimestamp(), 1700000000u);
    ASSERT_EQ(trs.GetActions().size(), 1u);
    auto* transfer =
        dynamic_cast<const core::actions::Action_6_OutfeeQuantityDiamondTransfer*>(trs.GetActions()[0].get());
    ASSERT_NE(transfer, nullptr);
    // The sender of the diamonds is the owner, while the transaction's own address above is the
    // payer. This is why the signatures of both accounts are needed.
    EXPECT_EQ(transfer->FromAddress, owner_.Address);
    EXPECT_EQ(transfer->ToAddress, TestAddress(3));
    EXPECT_EQ(transfer->DiamondList.SerializeTVRDlistToCommaSplitString(), "WTYUIA,HXVMEK,BSZNWT");
    ExpectSigned(trs);

    Params one = Good();
    one["diamonds"] = "WTYUIA";
    one["fee_password"] = "tevrin-test-1";  // the payer's password works as well as its key
    // Enters WTYUIA under the owner again, so that the second transfer starts from a known holder.
    ASSERT_FALSE(chain.root->DiamondSet(core::fields::Bytes6(core::sys::AsBytes("WTYUIA")),
                                        core::stores::NewDiamond(owner_.Address)));
    core::sys::SetUnixNowForTests(1700000001);  // another transaction than the first
    EXPECT_EQ(Call("transferdiamonds", one), (ResultMap{{"status", "ok"}}));
    // The second transfer is pooled beside the first and does not replace it.
    ASSERT_EQ(pool.Count(), 2u);
}

TEST_F(DiamondTransferTest, Errors) {
    // A bad name is reported alone and not with the whole list: in "WTYUIA,WTYUIa" only the second
    // is refused, for its lower-case last letter. The last case passes the parameter checks and
    // fails only against the ledger state.
    const std::vector<ErrCase> cases = {
        {"fee_password", std::nullopt, "param fee_password must"},
        {"fee_password", Repeat("00", 32), "Privite Key Error"},
        {"diamond_password", std::nullopt, "param diamond_password must"},
        {"to_address", std::nullopt, "Address format error"},
        {"diamonds", std::nullopt, "param diamonds must"},
        {"diamonds", "", "<> not a valid diamond name"},
        {"diamonds", "WTYUIA,WTYUIa", "<WTYUIa> not a valid diamond name"},
        // Refused by the pool: the owner of this password holds none of them.
        {"diamond_password", "tevrin-test-4",
         "Diamond <WTYUIA> not belong to address '" + TestAddress(4).ToReadable() + "'"},
    };
    for (const ErrCase& c : cases) {
        const Params params = Changed(Good(), c);
        EXPECT_EQ(Call("transferdiamonds", params), (ResultMap{{"err", c.err}})) << c.key;
    }
    // Counted once after the loop: a single case that left a transaction behind would show here.
    EXPECT_EQ(pool.Count(), 0u);
}

// Starts each test with one transfer of the payer already pooled at a fee of ㄜ1:248, which
// quotefee is then asked to raise.
class QuoteFeeTest : public CreationActionsTest {
  protected:
    void SetUp() override {
        CreationActionsTest::SetUp();
        Fund(payer_.Address, 10);
        pooled_ = testing::MakeTransfer(payer_, TestAddress(3), NewAmountByUnit248(1), NewAmountByUnit248(1));
        ASSERT_FALSE(pool.AddTx(pooled_));
    }
    // Reads pooled_, so it can be called only after SetUp. The fee of ㄜ2:248 is twice the pooled
    // one.
    Params Good() const {
        return {
            {"txhash", pooled_->Hash().ToHex()}, {"fee", "ㄜ2:248"}, {"password", payer_.PrivateKey.ToHex()}};
    }
    // The test shares this object with the pool, so comparing pointers tells whether the pool
    // still holds it or has taken another in its place.
    std::shared_ptr<core::transactions::Transaction_2_Simple> pooled_;
};

TEST_F(QuoteFeeTest, RaisedFeeReplacesThePooledTransaction) {
    EXPECT_EQ(Call("quotefee", Good()), (ResultMap{{"status", "ok"}}));
    // The lookup uses the old hash and finds the transaction with the new fee: raising the fee
    // does not change the hash by which the pool knows it.
    const core::interfaces::TransactionPtr now = pool.CheckTxExistByHash(pooled_->Hash());
    ASSERT_NE(now, nullptr);
    EXPECT_NE(now, pooled_);
    EXPECT_EQ(now->GetFee().ToFinString(), "ㄜ2:248");
    // The signatures must hold for the transaction with its new fee, not just for the one it
    // replaced.
    ExpectSigned(*now);
    EXPECT_EQ(pooled_->GetFee().ToFinString(), "ㄜ1:248");  // the original object is not changed
    EXPECT_EQ(pool.Count(), 1u);
}

TEST_F(QuoteFeeTest, Errors) {
    const std::string hash = pooled_->Hash().ToHex();
    // The hash cases go from form to content: "zz" is no hex, 31 bytes are one short of a hash,
    // and 32 bytes are well formed but match nothing in the pool. The fee "2" has no unit and so
    // no valid format.
    const std::vector<ErrCase> cases = {
        {"txhash", std::nullopt, "Param txhash must."},
        {"txhash", "zz", "Transaction hash error."},
        {"txhash", Repeat("01", 31), "Transaction hash error."},
        {"txhash", Repeat("01", 32), "Not find transaction in txpool."},
        {"fee", std::nullopt, "Param fee must."},
        {"fee", "2", "Param fee format error."},
        {"password", std::nullopt, "param password must."},
        {"password", Repeat("00", 32), "Privite Key Error"},
        {"password", "tevrin-test-2", "Tx fee address password error."},
        // The fee it has already: the pool keeps what it holds.
        {"fee", "ㄜ1:248", "already exist tx " + hash + " and fee purity more than or equal the new one."},
    };
    for (const ErrCase& c : cases) {
        const Params params = Changed(Good(), c);
        EXPECT_EQ(Call("quotefee", params), (ResultMap{{"err", c.err}})) << c.key;
        // A pointer comparison: after every refused call the pool must hold the very same object,
        // not an equal copy or one with another fee.
        EXPECT_EQ(pool.CheckTxExistByHash(pooled_->Hash()), pooled_) << c.key;
    }
}

}  // namespace
}  // namespace tevrin::service::deprecated
