// Form values of an HTTP request: the pairs of a URL query ("a=1&b=x+y") or of a URL-encoded form body,
// each key with its values in arrival order. Built by the services' dispatch on the handler's thread;
// read-only afterwards.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tevrin::service::server {

class FormValues {
  public:
    // Adds the pairs of query-encoded text after those already held. A pair that cannot be read (a bad
    // "%" escape, a ";" inside it) is skipped; the others are kept.
    void AddEncoded(std::string_view text);
    void Add(std::string key, std::string value) { values_[std::move(key)].push_back(std::move(value)); }

    // The first value of a key; the empty text when the key is absent.
    std::string_view First(std::string_view key) const;
    bool Has(std::string_view key) const { return values_.find(key) != values_.end(); }
    const std::vector<std::string>* All(std::string_view key) const;
    // Every key in ascending order with its values in arrival order.
    const std::map<std::string, std::vector<std::string>, std::less<>>& Entries() const { return values_; }

  private:
    std::map<std::string, std::vector<std::string>, std::less<>> values_;
};

// Query unescaping: "%XX" is the byte XX and "+" a space; nothing when an escape is malformed.
std::optional<std::string> QueryUnescape(std::string_view text);
// Path unescaping: "%XX" is the byte XX, "+" stays; nothing when an escape is malformed.
std::optional<std::string> PathUnescape(std::string_view text);

}  // namespace tevrin::service::server
