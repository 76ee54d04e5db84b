// The request parameter readers of the newer HTTP interface: booleans, unsigned numbers, hexadecimal
// bytes, private keys, amounts and addresses, each read as the first value of its name in the request's
// form values (a missing parameter reads as the empty text). Pure functions; any handler thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/account/account.hpp"
#include "core/fields/amount.hpp"
#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"
#include "service/server/form_values.hpp"

namespace tevrin::service::rpc {

// The text without white space at either end.
std::string_view TrimSpace(std::string_view text);

// Trimmed; empty or "0" is false, "false" in any letter case is false, anything else true. A missing
// parameter is false whatever the default.
bool CheckParamBool(const server::FormValues& form, std::string_view name, bool default_value);
// Empty gives the default; otherwise the text must be a decimal number that fits 64 bits, else the default.
uint64_t CheckParamUint64(const server::FormValues& form, std::string_view name, uint64_t default_value);
// Empty gives the default; otherwise one leading "0x" is removed and the rest decoded as hexadecimal;
// text that does not decode gives no bytes.
core::sys::Bytes CheckParamHex(const server::FormValues& form, std::string_view name,
                               const core::sys::Bytes& default_value);

// Hexadecimal text (either case) as bytes. Fails with "hex text of odd length" or
// "hex text has an invalid character at <offset>".
[[nodiscard]] core::sys::Result<core::sys::Bytes> DecodeHexText(std::string_view text);

// The messages of one private-key parameter.
struct PrivateKeyTexts {
    std::string_view must_give;  // empty when the parameter is optional
    std::string_view length_error;
    std::string_view format_error;
};

// A private-key parameter: one leading "0x", then one leading "0X", removed; the rest must be 64
// hexadecimal characters naming a valid key. Nothing when the text is empty and the parameter optional.
[[nodiscard]] core::sys::Result<std::optional<core::account::Account>> ReadPrivateKeyParam(
    const server::FormValues& form, std::string_view name, const PrivateKeyTexts& texts);

// Amount text read as mei text when `unitmei`, else as fin text.
[[nodiscard]] core::sys::Result<core::fields::Amount> ReadAmountText(std::string_view text, bool unitmei);

}  // namespace tevrin::service::rpc
