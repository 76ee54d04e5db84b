#include "service/deprecated/ledger_queries_support.hpp"

#include <vector>

#include "mint/coinbase/reward_schedule.hpp"
#include "service/server/json_writer.hpp"

namespace tevrin::service::deprecated {

// The pointer leads into `params`, so it must not outlive the map. A key present with an empty
// value gives a non-null pointer.
const std::string* FindParam(const Params& params, std::string_view name) {
    auto it = params.find(name);
    return it == params.end() ? nullptr : &it->second;
}

std::string_view ParamOrEmpty(const Params& params, std::string_view name) {
    const std::string* value = FindParam(params, name);
    return value ? std::string_view(*value) : std::string_view();
}

bool HasParam(const Params& params, std::string_view name) { return FindParam(params, name) != nullptr; }

// The length is compared before decoding: a size of 32 needs exactly 64 characters.
std::optional<core::sys::Bytes> ParseHexOfSize(std::string_view text, size_t size) {
    if (text.size() != 2 * size) return std::nullopt;
    core::sys::Bytes out;
    if (!core::sys::FromHex(text, out) || out.size() != size) return std::nullopt;
    return out;
}

std::string RewardFinText(uint64_t height) {
    return core::fields::NewAmountByUnit248(mint::coinbase::BlockCoinBaseRewardNumber(height)).ToFinString();
}

std::string QuoteText(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    server::AppendJsonString(out, text);
    return out;
}

void JsonObjectText::Key(std::string_view key) {
    // The body starts as a lone brace, so a size above 1 means a member is already there and a
    // comma is due. Keys are written as given and must need no escaping.
    if (body_.size() > 1) body_ += ',';
    body_ += '"';
    body_ += key;
    body_ += "\":";
}

JsonObjectText& JsonObjectText::Text(std::string_view key, std::string_view value) {
    Key(key);
    server::AppendJsonString(body_, value);
    return *this;
}

JsonObjectText& JsonObjectText::Number(std::string_view key, uint64_t value) {
    Key(key);
    body_ += std::to_string(value);
    return *this;
}

// The text is inserted unchecked, so it must be complete JSON.
JsonObjectText& JsonObjectText::Raw(std::string_view key, std::string_view json) {
    Key(key);
    body_ += json;
    return *this;
}

std::string JsonRawArray(const std::vector<std::string>& values) {
    std::string out = "[";
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0) out += ',';
        out += values[i];
    }
    return out + "]";
}

std::string JsonTextArray(const std::vector<std::string>& texts) {
    std::string out = "[";
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) out += ',';
        server::AppendJsonString(out, texts[i]);
    }
    return out + "]";
}

}  // namespace tevrin::service::deprecated
