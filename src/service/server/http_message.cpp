/*
 * Decides whether a request body counts as form data, merges body and query into one set of
 * values, and keeps reply headers unique by name. Header names and the media type are compared
 * through the same case-blind helper.
 */
#include "service/server/http_message.hpp"

#include <algorithm>
#include <cctype>

namespace tevrin::service::server {

namespace {

constexpr std::string_view kFormContentType = "application/x-www-form-urlencoded";

bool EqualFold(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view TrimSpaces(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

bool Request::HasFormBody() const {
    if (method != "POST" && method != "PUT" && method != "PATCH") return false;
    // Parameters are cut off first, so "application/x-www-form-urlencoded; charset=utf-8" still
    // matches.
    const std::string_view media =
        TrimSpaces(std::string_view(content_type).substr(0, content_type.find(';')));
    return EqualFold(media, kFormContentType);
}

FormValues Request::Form(bool with_body) const {
    FormValues form;
    if (with_body && HasFormBody()) {
        form.AddEncoded(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
    }
    // The query comes second, so First prefers the body: with a=1 in the body and a=2 in the query
    // it returns 1.
    form.AddEncoded(raw_query);
    return form;
}

void Response::SetHeader(std::string_view name, std::string_view value) {
    // Erasing before appending leaves one header per name; the new one moves to the end.
    std::erase_if(headers_, [&](const auto& h) { return EqualFold(h.first, name); });
    headers_.emplace_back(std::string(name), std::string(value));
}

std::optional<std::string> Response::Header(std::string_view name) const {
    for (const auto& [n, v] : headers_) {
        if (EqualFold(n, name)) return v;
    }
    return std::nullopt;
}

}  // namespace tevrin::service::server
