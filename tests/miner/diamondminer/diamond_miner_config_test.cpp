/*
 * Checks how the [diamondminer] section of an ini file becomes a DiamondMinerConfig. Each test
 * writes the section as text, parses it with ConfigWith and hands the result to
 * NewDiamondMinerConfig. Usable sections are compared field by field with the expected settings.
 * Unusable ones make that function end the process with status 1, so they run as death tests in a
 * child process and are judged by the exit code and the message.
 */
#include "miner/diamondminer/diamond_miner_config.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "core/account/account.hpp"
#include "core/sys/ini.hpp"
#include "support/keys.hpp"

namespace tevrin::miner::diamondminer {
namespace {

using tevrin::testing::TestAccount;
using tevrin::testing::TestAddress;

// The helper returns a value, so it cannot use ASSERT. A parse failure is recorded and an empty
// document takes its place, which keeps the dereference valid.
core::sys::Inicnf ConfigWith(const std::string& section) {
    auto doc = core::sys::IniDocument::Parse("[diamondminer]\n" + section);
    EXPECT_TRUE(doc.ok()) << doc.error().text();
    return core::sys::Inicnf(doc.ok() ? *doc : core::sys::IniDocument());
}

std::string Upper(std::string text) {
    // The unsigned char parameter matters: toupper has undefined behaviour for negative values,
    // which a plain char can hold.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// The text must be a well-formed amount, since the result is unwrapped without a check.
core::fields::Amount Fin(const std::string& text) {
    return core::fields::NewAmountFromFinString(text).value();
}

std::vector<std::string> Readable(const std::vector<core::fields::Bytes21>& addresses) {
    std::vector<std::string> out;
    for (const auto& a : addresses) out.push_back(a.ToReadable());
    return out;
}

TEST(DiamondMinerConfig, ReadsTheSection) {
    const std::string a1 = TestAddress(1).ToReadable();
    const std::string a2 = TestAddress(2).ToReadable();
    // This has 64 characters, the length at which fee_password is read as a private key. The last
    // case below drops one character and gets an account made from the remaining 63 as a password.
    const std::string key_hex = TestAccount(1).PrivateKey.ToHex();
    struct Case {
        std::string name;
        std::string section;
        int64_t supervene;
        std::string rewards;
        std::string fee_address;  // the fee account's address
        std::string fee;
        bool continued;
        bool autobid;
        std::string max;
        std::string margin;
        std::vector<std::string> ignored;
    };
    const std::string secret_address = core::account::CreateAccountByPassword("secret").AddressReadable;
    // With autobid off, even a margin of ㄜ9:243 does no harm, though it ends the process when
    // autobid is on, and the bid settings keep their defaults. In the full case the ignore list is
    // quoted and holds stray spaces and commas: the spaces are trimmed and the empty items
    // dropped, leaving a1 and a2. The same case gives the key in upper case and expects the
    // account that the lower-case key belongs to.
    const std::vector<Case> cases = {
        {"defaults",
         "fee_password = secret\n",
         1,
         std::string(kDefaultRewards),
         secret_address,
         "ㄜ4:244",
         false,
         false,
         "ㄜ10:250",
         "ㄜ1:246",
         {}},
        {"autobid off: its keys are not read, however wrong",
         "fee_password = secret\nautobid = off\nautobid_fee_max = junk\nautobid_fee_margin = ㄜ9:243\n"
         "autobid_ignore_addresses = junk\n",
         1,
         std::string(kDefaultRewards),
         secret_address,
         "ㄜ4:244",
         false,
         false,
         "ㄜ10:250",
         "ㄜ1:246",
         {}},
        {"everything given, the key in upper-case hexadecimal, the lowest margin",
         "supervene = 4\nrewards = " + TestAddress(3).ToReadable() + "\nfee_password = " + Upper(key_hex) +
             "\nfee_amount = ㄜ7:245\ncontinued = true\nautobid = yes\nautobid_fee_max = ㄜ3:249\n"
             "autobid_fee_margin = ㄜ1:244\nautobid_ignore_addresses = \" " +
             a1 + " , ,," + a2 + ",\"\n",
         4,
         TestAddress(3).ToReadable(),
         TestAddress(1).ToReadable(),
         "ㄜ7:245",
         true,
         true,
         "ㄜ3:249",
         "ㄜ1:244",
         {a1, a2}},
        {"63 hexadecimal characters are a password",
         "fee_password = " + key_hex.substr(1) + "\n",
         1,
         std::string(kDefaultRewards),
         core::account::CreateAccountByPassword(key_hex.substr(1)).AddressReadable,
         "ㄜ4:244",
         false,
         false,
         "ㄜ10:250",
         "ㄜ1:246",
         {}},
    };
    for (const Case& c : cases) {
        // Adds the case's name to any failure below, as the loop shares its lines between the
        // cases.
        SCOPED_TRACE(c.name);
        const DiamondMinerConfig config = NewDiamondMinerConfig(ConfigWith(c.section));
        EXPECT_EQ(config.Supervene, c.supervene);
        EXPECT_EQ(config.Rewards.ToReadable(), c.rewards);
        EXPECT_EQ(config.FeeAccount.AddressReadable, c.fee_address);
        // The account holds its address both as text and as bytes, and the two must name the same
        // address.
        EXPECT_EQ(config.FeeAccount.Address.ToReadable(), c.fee_address);
        // Amounts are compared through GetValue on both sides, not by their text.
        EXPECT_EQ(config.FeeAmount.GetValue(), Fin(c.fee).GetValue());
        EXPECT_EQ(config.Continued, c.continued);
        EXPECT_EQ(config.AutoBid, c.autobid);
        EXPECT_EQ(config.AutoBidMaxFee.GetValue(), Fin(c.max).GetValue());
        EXPECT_EQ(config.AutoBidMarginFee.GetValue(), Fin(c.margin).GetValue());
        EXPECT_EQ(Readable(config.AutoBidIgnoreAddresses), c.ignored);
    }
}

TEST(DiamondMinerConfig, UnusableValuesEndTheProcess) {
    // The bid keys are read only while autobid is on, so the cases for them start from this
    // prefix. It also supplies a usable fee password, leaving the bid key as the sole reason to
    // stop.
    const std::string bid = "fee_password = secret\nautobid = true\n";
    struct Case {
        std::string section;
        std::string output;  // a regular expression
    };
    // The backslashes escape brackets that a regular expression would otherwise interpret, and the
    // closing $ makes the message the last thing printed. Nothing ties the pattern to the start,
    // so other text may come before it. In the ignore list the first address is valid, and the
    // message must quote just the failing second item. The last two passwords are 64 characters
    // long, so they are taken as keys and refused for their range: one is zero, the other too
    // large.
    const std::vector<Case> cases = {
        // Each names its key and the value that failed; a private key is named, never shown.
        {"rewards = 1NotAnAddress0OIl\nfee_password = secret\n",
         "\\[Diamond Miner Config Error\\] Address format error "
         "\\(\\[diamondminer\\] rewards = \"1NotAnAddress0OIl\"\\)\n$"},
        {"fee_password = secret\nfee_amount = ㄜfour:244\n",
         "\\[Diamond Miner Config Error\\] FeeAmount: format error \\(\\[diamondminer\\] fee_amount = "
         "\"ㄜfour:244\"\\)\n$"},
        {bid + "autobid_fee_max = ten\n",
         "\\[Diamond Miner Config Error\\] AutobidMaxFee: format error \\(\\[diamondminer\\] autobid_fee_max "
         "= \"ten\"\\)\n$"},
        {bid + "autobid_fee_margin = ㄜ1:\n",
         "\\[Diamond Miner Config Error\\] AutoBidMarginFee: format error "
         "\\(\\[diamondminer\\] autobid_fee_margin = \"ㄜ1:\"\\)\n$"},
        {bid + "autobid_fee_margin = ㄜ9:243\n",
         "\\[Diamond Miner Config Error\\] AutoBidMarginFee can not less than ㄜ1:244 "
         "\\(\\[diamondminer\\] autobid_fee_margin = \"ㄜ9:243\"\\)\n$"},
        {bid + "autobid_ignore_addresses = " + TestAddress(1).ToReadable() + ",1NotAnAddress0OIl\n",
         "AutoBidIgnoreAddresses: Address format error "
         "\\(\\[diamondminer\\] autobid_ignore_addresses item \"1NotAnAddress0OIl\"\\)\n$"},
        {"fee_password = " + std::string(64, '0') + "\n",
         "invalid private key, zero or negative \\(\\[diamondminer\\] fee_password\\)\n$"},
        {"fee_password = " + std::string(64, 'f') + "\n",
         "invalid private key, >=N \\(\\[diamondminer\\] fee_password\\)\n$"},
    };
    // In this style the child starts the test program afresh instead of going on from a fork, so
    // threads of the parent cannot upset it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        const core::sys::Inicnf cnf = ConfigWith(c.section);
        // EXPECT_EXIT matches what the child writes to standard error, so the child first points
        // its standard output there. The parent's own output is not affected.
        EXPECT_EXIT(
            {
                dup2(STDERR_FILENO, STDOUT_FILENO);  // the messages go to standard output
                (void)NewDiamondMinerConfig(cnf);
            },
            ::testing::ExitedWithCode(1), c.output);
    }
}

TEST(DiamondMinerConfig, EmptyFeePasswordIsATimeStampedFatalLine) {
    // Set again because gtest restores its flags after each test.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // An empty value, bare or in quotes, has to lead to the same message.
    for (const std::string section : {"", "fee_password =\n", "fee_password = \"\"\n"}) {
        SCOPED_TRACE(section);
        const core::sys::Inicnf cnf = ConfigWith("supervene = 2\n" + section);
        // No redirection is needed here, as this line goes to standard error, unlike the messages
        // in the test above. The pattern checks the shape of the date and time but not their
        // values.
        EXPECT_EXIT((void)NewDiamondMinerConfig(cnf), ::testing::ExitedWithCode(1),
                    "[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} "
                    "\\[Diamond Miner Config Error\\] fee password cannot be empty\\.\n$");
    }
}

}  // namespace
}  // namespace tevrin::miner::diamondminer
