// Small readers and writers that the older interface's query and creation handlers share: parameter
// lookups, hexadecimal parameter texts and the hand-built JSON of the replies that fix their member
// order. Pure functions; any handler thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/fields/amount.hpp"
#include "core/interfaces/action.hpp"
#include "core/sys/bytes.hpp"
#include "core/sys/decimal.hpp"
#include "service/deprecated/actions.hpp"
#include "service/deprecated/context.hpp"

namespace tevrin::service::deprecated {

// The parameter's value; null when the request has no such key.
const std::string* FindParam(const Params& params, std::string_view name);
// The parameter's value; the empty text when absent.
std::string_view ParamOrEmpty(const Params& params, std::string_view name);
bool HasParam(const Params& params, std::string_view name);

// Hexadecimal text (either case, even length) of exactly `size` bytes; nothing otherwise.
std::optional<core::sys::Bytes> ParseHexOfSize(std::string_view text, size_t size);


// The block reward of a height as fin text (whole coins, unit 248).
std::string RewardFinText(uint64_t height);
// The action as its concrete kind; null when it is another kind.
template <typename T>
const T* ActionAs(const core::interfaces::Action& action) {
    return action.Kind() == T::kKind ? dynamic_cast<const T*>(&action) : nullptr;
}

// "0" or "1".
inline std::string BoolText(bool value) { return value ? "1" : "0"; }

// The text as a JSON string, escaped as the JSON writer escapes every text: the replies built by hand
// carry names and messages from outside (a diamond name is not checked in development mode), whose
// control characters or invalid UTF-8 would otherwise break the reply.
std::string QuoteText(std::string_view text);

// Hand-built JSON: members in the order they are added, texts quoted by QuoteText, numbers bare.
class JsonObjectText {
  public:
    JsonObjectText& Text(std::string_view key, std::string_view value);
    JsonObjectText& Number(std::string_view key, uint64_t value);
    // A value that is already JSON text (an object, an array).
    JsonObjectText& Raw(std::string_view key, std::string_view json);
    std::string Finish() const { return body_ + "}"; }

  private:
    void Key(std::string_view key);
    std::string body_ = "{";
};

// The texts as a JSON array of texts quoted by QuoteText.
std::string JsonTextArray(const std::vector<std::string>& texts);
// Values that are already JSON text, as a JSON array.
std::string JsonRawArray(const std::vector<std::string>& values);

}  // namespace tevrin::service::deprecated
