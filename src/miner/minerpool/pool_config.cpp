#include "miner/minerpool/pool_config.hpp"

#include <filesystem>

#include "core/sys/bytes.hpp"
#include "core/sys/output.hpp"
#include "core/sys/path.hpp"
#include "core/sys/process_log.hpp"

namespace tevrin::miner::minerpool {

core::sys::Result<core::account::Account> RewardAccountFromPassword(std::string_view password) {
    core::sys::Bytes key;
    // The length is tested first, so FromHex sees only 64-character texts. One that is not all
    // hexadecimal is no error: it falls through and is used as a pass phrase, as is a key typed
    // one character short.
    if (password.size() == kPrivateKeyHexLength && core::sys::FromHex(password, key)) {
        return core::account::GetAccountByPriviteKey(key);
    }
    return core::account::CreateAccountByPassword(password);
}

MinerPoolConfig NewMinerPoolConfig(core::sys::Inicnf& cnf) {
    const core::sys::IniSection& section = cnf.Section(kPoolSection);
    MinerPoolConfig config;

    // The pool's folder sits beside the versioned data folder, so a format change leaves it alone.
    const std::string data_parent = std::filesystem::path(cnf.MustDataDir()).parent_path().string();
    const std::string default_dir = core::sys::JoinPath(data_parent, kDefaultPoolDataFolder);
    config.Datadir = core::sys::AbsDir(section.Key("data_dir").MustString(default_dir));

    config.TcpListenPort = section.Key("listen_port").MustPort(kDefaultPoolListenPort);
    config.TcpConnectMaxSize = section.Key("max_connect").MustUint(kDefaultPoolConnectMax);
    const core::sys::IniKey fee = section.Key("fee_percentage");
    config.FeePercentage = fee.MustFloat64(kDefaultFeePercentage);
    // Written as a negated range so that NaN is refused too.
    if (!(config.FeePercentage >= 0 && config.FeePercentage < 1)) {
        core::sys::ExitOnConfigError("fee_percentage value error. (" + fee.Describe() +
                                     ": it must be at least 0 and below 1)");
    }

    const std::string password = section.Key("rewards_password").String();
    if (password.empty()) core::sys::LogFatal("[Miner Pool Config Error] rewards password cannot be empty.");
    // The key is named, never its value: it is the pool account's secret.
    core::sys::Result<core::account::Account> account = RewardAccountFromPassword(password);
    if (!account.ok())
        core::sys::ExitOnConfigError(account.error().text() + " ([minerpool] rewards_password)");
    config.RewardAccount = std::move(account).value();
    return config;
}

}  // namespace tevrin::miner::minerpool
