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

// The fallback passes through the same parser as a configured value, and a text that does not
// parse ends the program, so the amount returned is a parsed one.
Amount MustFinAmount(const core::sys::IniSection& section, std::string_view key, std::string_view fallback,
                     std::string_view error_prefix) {
    core::sys::Result<Amount> amount =
        core::fields::NewAmountFromFinString(section.Key(key).MustString(fallback));
    if (!amount.ok()) core::sys::ExitOnConfigError(std::string(error_prefix) + " " + amount.error().text());
    return *amount;
}

// Exactly 64 hexadecimal characters are a raw private key; anything else is a password.
core::account::Account FeeAccountOf(const std::string& password) {
    core::sys::Bytes key;
    // Both tests must hold: 64 characters with one that is not hexadecimal are still taken as a
    // password.
    if (password.size() == kPrivateKeyHexSize && core::sys::FromHex(password, key)) {
        core::sys::Result<core::account::Account> account = core::account::GetAccountByPriviteKey(key);
        if (!account.ok()) core::sys::ExitOnConfigError(account.error().text());
        return *account;
    }
    return core::account::CreateAccountByPassword(password);
}

std::vector<core::fields::Bytes21> IgnoreAddressesOf(std::string text) {
    std::erase(text, ' ');
    std::vector<core::fields::Bytes21> addresses;
    size_t start = 0;
    // With spaces removed, "A, B,,C" yields A, B and C, as empty items are skipped. The last item
    // moves start to one past the size, which ends the loop; `<=` lets an empty text or a trailing
    // comma pass as one empty item.
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        const std::string item = text.substr(start, end - start);
        start = end + 1;
        if (item.empty()) continue;
        core::sys::Result<core::fields::Bytes21> address = core::account::CheckReadableAddress(item);
        if (!address.ok()) core::sys::ExitOnConfigError("AutoBidIgnoreAddresses: " + address.error().text());
        addresses.push_back(*address);
    }
    return addresses;
}

}  // namespace

DiamondMinerConfig NewDiamondMinerConfig(const core::sys::Inicnf& cnf) {
    const core::sys::IniSection& section = cnf.Section("diamondminer");
    DiamondMinerConfig config;
    config.Supervene = section.Key("supervene").MustInt(kDefaultSupervene);

    core::sys::Result<core::fields::Bytes21> rewards =
        core::account::CheckReadableAddress(section.Key("rewards").MustString(kDefaultRewards));
    if (!rewards.ok()) core::sys::ExitOnConfigError("[Diamond Miner Config Error] " + rewards.error().text());
    config.Rewards = *rewards;

    const std::string password = section.Key("fee_password").MustString("");
    if (password.empty()) LogFatal("[Diamond Miner Config Error] fee password cannot be empty.");
    config.FeeAccount = FeeAccountOf(password);

    config.FeeAmount =
        MustFinAmount(section, "fee_amount", kDefaultFeeAmount, "[Diamond Miner Config Error] FeeAmount:");
    config.Continued = section.Key("continued").MustBool(false);
    config.AutoBid = section.Key("autobid").MustBool(false);
    // With bidding off the fee limits come from the defaults and the configured ones are not read,
    // so a malformed `autobid_fee_max` cannot stop start-up. The ignore list stays as constructed.
    if (!config.AutoBid) {
        config.AutoBidMaxFee = core::fields::NewAmountFromFinString(kDefaultAutoBidMaxFee).value();
        config.AutoBidMarginFee = core::fields::NewAmountFromFinString(kDefaultAutoBidMarginFee).value();
        return config;
    }
    config.AutoBidMaxFee = MustFinAmount(section, "autobid_fee_max", kDefaultAutoBidMaxFee,
                                         "[Diamond Miner Config Error] AutobidMaxFee:");
    config.AutoBidMarginFee = MustFinAmount(section, "autobid_fee_margin", kDefaultAutoBidMarginFee,
                                            "[Diamond Miner Config Error] AutoBidMarginFee:");
    // A margin equal to the minimum is accepted; only a smaller one ends the program.
    if (config.AutoBidMarginFee.LessThan(
            core::fields::NewAmountFromFinString(kMinimalAutoBidMarginFee).value())) {
        core::sys::ExitOnConfigError(
            "[Diamond Miner Config Error] AutoBidMarginFee can not less than ㄜ1:244");
    }
    config.AutoBidIgnoreAddresses = IgnoreAddressesOf(section.Key("autobid_ignore_addresses").MustString(""));
    return config;
}

}  // namespace tevrin::miner::diamondminer
