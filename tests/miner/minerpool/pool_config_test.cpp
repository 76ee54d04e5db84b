#include "miner/minerpool/pool_config.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/account/account.hpp"
#include "core/sys/bytes.hpp"
#include "core/sys/ini.hpp"
#include "core/sys/path.hpp"
#include "support/hex.hpp"

namespace tevrin::miner::minerpool {
namespace {

using tevrin::testing::Repeat;

// A key that secp256k1 accepts: 0x01 repeated.
const std::string kKeyHex = Repeat("01", 32);

core::sys::Inicnf Cnf(const std::string& root, const std::string& pool_section) {
    auto doc = core::sys::IniDocument::Parse(root + "\n[minerpool]\n" + pool_section);
    EXPECT_TRUE(doc.ok()) << doc.error().text();
    return core::sys::Inicnf(doc.ok() ? *doc : core::sys::IniDocument());
}

std::string ExeDir() { return *core::sys::ExecutableDir(); }

TEST(MinerPoolConfig, ReadsItsKeys) {
    struct Case {
        std::string root;
        std::string section;
        std::string datadir;
        int64_t port;
        uint64_t max_connect;
        double fee;
    };
    const std::vector<Case> cases = {
        {"data_dir = /data/node", "rewards_password = a",  //
         "/data/node/tevrin_minerpool_data", 3339, 200, 0.2},
        // An absolute path is taken as written.
        {"data_dir = /data/node/", "rewards_password = a\ndata_dir = /srv/pool//x/../y",  //
         "/srv/pool//x/../y", 3339, 200, 0.2},
        {"data_dir = /data/node", "rewards_password = a\ndata_dir = pooldata",  //
         ExeDir() + "/pooldata", 3339, 200, 0.2},
        {"data_dir = /", "rewards_password = a", "/tevrin_minerpool_data", 3339, 200, 0.2},
        {"data_dir = /d",
         "rewards_password = a\nlisten_port = 4000\nmax_connect = 7\nfee_percentage = 0",  //
         "/d/tevrin_minerpool_data", 4000, 7, 0.0},
        // Values that do not read take the defaults.
        {"data_dir = /d",
         "rewards_password = a\nlisten_port = x\nmax_connect = -1\nfee_percentage = lots",  //
         "/d/tevrin_minerpool_data", 3339, 200, 0.2},
        {"data_dir = /d", "rewards_password = a\nfee_percentage = 0.999999",  //
         "/d/tevrin_minerpool_data", 3339, 200, 0.999999},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        core::sys::Inicnf cnf = Cnf(cases[i].root, cases[i].section);
        const MinerPoolConfig config = NewMinerPoolConfig(cnf);
        EXPECT_EQ(config.Datadir, cases[i].datadir) << i;
        EXPECT_EQ(config.TcpListenPort, cases[i].port) << i;
        EXPECT_EQ(config.TcpConnectMaxSize, cases[i].max_connect) << i;
        EXPECT_EQ(config.FeePercentage, cases[i].fee) << i;
        EXPECT_EQ(config.DelayedConfirmRewardHeight, 24) << i;
        EXPECT_EQ(config.DoTransferRewardPeriodHeight, 11) << i;
    }
}

TEST(MinerPoolConfig, RewardsPasswordIsAKeyOnlyAsSixtyFourHexDigits) {
    const core::account::Account from_key =
        *core::account::GetAccountByPriviteKey(tevrin::testing::Hex(kKeyHex));
    struct Case {
        std::string password;
        bool is_key;
    };
    const std::vector<Case> cases = {
        {kKeyHex, true},
        {"01010101010101010101010101010101010101010101010101010101010101AB", true},  // either case
        {kKeyHex.substr(1), false},                                                  // 63
        {kKeyHex + "0", false},                                                      // 65
        {kKeyHex.substr(2) + "zz", false},                                           // not hexadecimal
        {"correct horse battery staple", false},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        core::sys::Inicnf cnf = Cnf("data_dir = /d", "rewards_password = " + cases[i].password);
        const MinerPoolConfig config = NewMinerPoolConfig(cnf);
        const core::account::Account expected =
            cases[i].is_key ? *core::account::GetAccountByPriviteKey(tevrin::testing::Hex(cases[i].password))
                            : core::account::CreateAccountByPassword(cases[i].password);
        EXPECT_EQ(config.RewardAccount.Address, expected.Address) << i;
        EXPECT_EQ(config.RewardAccount.AddressReadable, expected.Address.ToReadable()) << i;
        EXPECT_EQ(config.RewardAccount.PrivateKey, expected.PrivateKey) << i;
    }
    EXPECT_NE(core::account::CreateAccountByPassword(kKeyHex).Address, from_key.Address);
}

TEST(MinerPoolConfig, ErrorsEndTheProcess) {
    struct Case {
        std::string section;
        std::string message;  // regular expression
        bool on_stderr;       // through the process logger, else on standard output
    };
    const std::string zero_key = Repeat("00", 32);
    const std::string order_key = "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141";
    const std::string range = ": it must be at least 0 and below 1\\)\n$";
    const std::string stamp = "(^|\n)[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} ";
    // The fee's value is shown; the private key's is not, only its key.
    const std::vector<Case> cases = {
        {"rewards_password = a\nfee_percentage = 1",
         "(^|\n)fee_percentage value error\\. \\(\\[minerpool\\] fee_percentage = \"1\"" + range, false},
        {"rewards_password = a\nfee_percentage = 1.5",
         "(^|\n)fee_percentage value error\\. \\(\\[minerpool\\] fee_percentage = \"1\\.5\"" + range, false},
        {"rewards_password = a\nfee_percentage = -0.01",
         "(^|\n)fee_percentage value error\\. \\(\\[minerpool\\] fee_percentage = \"-0\\.01\"" + range,
         false},
        {"rewards_password = a\nfee_percentage = nan",
         "(^|\n)fee_percentage value error\\. \\(\\[minerpool\\] fee_percentage = \"nan\"" + range, false},
        {"", stamp + "\\[Miner Pool Config Error\\] rewards password cannot be empty\\.\n$", true},
        {"rewards_password = \"\"",
         stamp + "\\[Miner Pool Config Error\\] rewards password cannot be empty\\.\n$", true},
        {"rewards_password = " + zero_key,
         "(^|\n)invalid private key[^\n]* \\(\\[minerpool\\] rewards_password\\)\n$", false},
        {"rewards_password = " + order_key,
         "(^|\n)invalid private key, >=N \\(\\[minerpool\\] rewards_password\\)\n$", false},
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (size_t i = 0; i < cases.size(); ++i) {
        core::sys::Inicnf cnf = Cnf("data_dir = /d", cases[i].section);
        // The death test reads standard error; a message meant for standard output is led there.
        const bool on_stderr = cases[i].on_stderr;
        EXPECT_EXIT(
            {
                if (!on_stderr) dup2(STDERR_FILENO, STDOUT_FILENO);
                (void)NewMinerPoolConfig(cnf);
            },
            ::testing::ExitedWithCode(1), cases[i].message)
            << i;
    }
}

}  // namespace
}  // namespace tevrin::miner::minerpool
