#include "miner/diamondminer/diamond_miner_config.hpp"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "core/account/address.hpp"
#include "core/sys/bytes.hpp"
#include "core/sys/output.hpp"
#include "core/sys/process_log.hpp"

namespace tevrin::miner::diamondminer {

namespace {

using core::fields::Amount;
using core::sys::LogFatal;

Amount MustFinAmount(const core::sys::IniSection& section, std::string_view key, std::string_view fallback,
                     std::string_view error_prefix) {
    const core::sys::IniKey value = section.Key(key);
    core::sys::Result<Amount> amount = core::fields::NewAmountFromFinString(value.MustString(fallback));
    if (!amount.ok()) {
        core::sys::ExitOnConfigError(std::string(error_prefix) + " " + amount.error().text() + " (" +
                                     value.Describe() + ")");
    }
    return *amount;
}

// Exactly 64 hexadecimal characters are a raw private key; anything else is a password.
core::account::Account FeeAccountOf(const std::string& password) {
    core::sys::Bytes key;
    if (password.size() == kPrivateKeyHexSize && core::sys::FromHex(password, key)) {
        core::sys::Result<core::account::Account> account = core::account::GetAccountByPriviteKey(key);
        // The key is named, never its value: it is the fee account's secret.
        if (!account.ok())
            core::sys::ExitOnConfigError(account.error().text() + " ([diamondminer] fee_password)");
        return *account;
    }
    return core::account::CreateAccountByPassword(password);
}

std::vector<core::fields::Bytes21> IgnoreAddressesOf(std::string text) {
    std::erase(text, ' ');
    std::vector<core::fields::Bytes21> addresses;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        const std::string item = text.substr(start, end - start);
        start = end + 1;
        if (item.empty()) continue;
        core::sys::Result<core::fields::Bytes21> address = core::account::CheckReadableAddress(item);
        if (!address.ok()) {
            core::sys::ExitOnConfigError("AutoBidIgnoreAddresses: " + address.error().text() +
                                         " ([diamondminer] autobid_ignore_addresses item \"" + item + "\")");
        }
        addresses.push_back(*address);
    }
    return addresses;
}

}  // namespace

DiamondMinerConfig NewDiamondMinerConfig(const core::sys::Inicnf& cnf) {
    const core::sys::IniSection& section = cnf.Section("diamondminer");
    DiamondMinerConfig config;
    config.Supervene = section.Key("supervene").MustInt(kDefaultSupervene);

    const core::sys::IniKey rewards_key = section.Key("rewards");
    core::sys::Result<core::fields::Bytes21> rewards =
        core::account::CheckReadableAddress(rewards_key.MustString(kDefaultRewards));
    if (!rewards.ok()) {
        core::sys::ExitOnConfigError("[Diamond Miner Config Error] " + rewards.error().text() + " (" +
                                     rewards_key.Describe() + ")");
    }
    config.Rewards = *rewards;

    const std::string password = section.Key("fee_password").MustString("");
    if (password.empty()) LogFatal("[Diamond Miner Config Error] fee password cannot be empty.");
    config.FeeAccount = FeeAccountOf(password);

    config.FeeAmount =
        MustFinAmount(section, "fee_amount", kDefaultFeeAmount, "[Diamond Miner Config Error] FeeAmount:");
    config.Continued = section.Key("continued").MustBool(false);
    config.AutoBid = section.Key("autobid").MustBool(false);
    if (!config.AutoBid) {
        config.AutoBidMaxFee = core::fields::NewAmountFromFinString(kDefaultAutoBidMaxFee).value();
        config.AutoBidMarginFee = core::fields::NewAmountFromFinString(kDefaultAutoBidMarginFee).value();
        return config;
    }
    config.AutoBidMaxFee = MustFinAmount(section, "autobid_fee_max", kDefaultAutoBidMaxFee,
                                         "[Diamond Miner Config Error] AutobidMaxFee:");
    config.AutoBidMarginFee = MustFinAmount(section, "autobid_fee_margin", kDefaultAutoBidMarginFee,
                                            "[Diamond Miner Config Error] AutoBidMarginFee:");
    if (config.AutoBidMarginFee.LessThan(
            core::fields::NewAmountFromFinString(kMinimalAutoBidMarginFee).value())) {
        core::sys::ExitOnConfigError(
            "[Diamond Miner Config Error] AutoBidMarginFee can not less than ㄜ1:244 (" +
            section.Key("autobid_fee_margin").Describe() + ")");
    }
    config.AutoBidIgnoreAddresses = IgnoreAddressesOf(section.Key("autobid_ignore_addresses").MustString(""));
    return config;
}

}  // namespace tevrin::miner::diamondminer
