/*
 * Turns form texts into typed values for the newer handlers. The boolean, number and byte readers
 * have no error channel and fall back to a fixed value, while private keys and amounts return a
 * result whose error the caller can show. Both readers of hexadecimal parameters strip their
 * prefix first and then share DecodeHexText.
 */
#include "core/sys/decimal.hpp"
#include "service/rpc/params.hpp"


namespace tevrin::service::rpc {

namespace {

// Two characters for each of the 32 key bytes.
constexpr size_t kPrivateKeyHexLength = 64;  // characters

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string ToLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace

std::string_view TrimSpace(std::string_view text) {
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    return text;
}

// " FALSE " is false after trimming and lowering, while "no" and "00" are true.
bool CheckParamBool(const server::FormValues& form, std::string_view name, bool /*default_value*/) {
    const std::string_view text = TrimSpace(form.First(name));
    if (text.empty() || text == "0") return false;
    return ToLower(text) != "false";
}

// The text is not trimmed here. Text that is no number and a number too large for 64 bits both
// give the default, so the caller cannot tell them from a missing parameter.
uint64_t CheckParamUint64(const server::FormValues& form, std::string_view name, uint64_t default_value) {
    const std::string_view text = form.First(name);
    return core::sys::ParseDecimal<uint64_t>(text).value_or(default_value);
}

core::sys::Result<core::sys::Bytes> DecodeHexText(std::string_view text) {
    // Characters are checked before the length, so "abz" is reported for offset 2 and not for its
    // odd length.
    for (size_t i = 0; i < text.size(); ++i) {
        if (HexValue(text[i]) < 0)
            return core::sys::Error::Format("hex text has an invalid character at %d", i);
    }
    if (text.size() % 2 != 0) return core::sys::Error("hex text of odd length");
    core::sys::Bytes out(text.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) {
        // The first digit is the high half: "a3" gives 10 * 16 + 3 = 163.
        out[i] = static_cast<uint8_t>(HexValue(text[2 * i]) << 4 | HexValue(text[2 * i + 1]));
    }
    return out;
}

core::sys::Bytes CheckParamHex(const server::FormValues& form, std::string_view name,
                               const core::sys::Bytes& default_value) {
    std::string_view text = form.First(name);
    if (text.empty()) return default_value;
    // A bare "0x" decodes to no bytes, not to the default. With "0X" the X is an invalid
    // character, which gives no bytes too.
    if (text.starts_with("0x")) text.remove_prefix(2);
    core::sys::Result<core::sys::Bytes> bytes = DecodeHexText(text);
    return bytes.ok() ? std::move(bytes).value() : core::sys::Bytes();
}

core::sys::Result<std::optional<core::account::Account>> ReadPrivateKeyParam(const server::FormValues& form,
                                                                             std::string_view name,
                                                                             const PrivateKeyTexts& texts) {
    std::string_view text = form.First(name);
    if (text.starts_with("0x")) text.remove_prefix(2);
    if (text.starts_with("0X")) text.remove_prefix(2);
    // This runs after the prefixes are gone, so a bare "0x" counts as not given.
    if (text.empty()) {
        if (texts.must_give.empty()) return std::optional<core::account::Account>();
        return core::sys::Error(std::string(texts.must_give));
    }
    if (text.size() != kPrivateKeyHexLength) return core::sys::Error(std::string(texts.length_error));
    // The length is already 64 and thus even, so only an invalid character can fail here.
    core::sys::Result<core::sys::Bytes> key = DecodeHexText(text);
    if (!key.ok()) return core::sys::Error(std::string(texts.format_error));
    // An error from the account library goes back with its own text, not with one from `texts`.
    TEVRIN_ASSIGN_OR_RETURN(core::account::Account account, core::account::GetAccountByPriviteKey(*key));
    return std::optional<core::account::Account>(std::move(account));
}

core::sys::Result<core::fields::Amount> ReadAmountText(std::string_view text, bool unitmei) {
    return unitmei ? core::fields::NewAmountFromMeiStringUnsafe(text)
                   : core::fields::NewAmountFromFinString(text);
}

}  // namespace tevrin::service::rpc
