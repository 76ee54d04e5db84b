/*
 * Decodes URL-encoded text into keys with lists of values. AddEncoded cuts the text at "&", splits
 * each piece at its first "=", and unescapes both halves before storing them; lookups then work on
 * decoded keys.
 */
#include "service/server/form_values.hpp"

namespace tevrin::service::server {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> Unescape(std::string_view text, bool plus_is_space) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // Two characters must follow the "%": "%4" fails because 0 + 2 reaches its size of 2,
            // while "%41" passes.
            if (i + 2 >= text.size()) return std::nullopt;
            const int hi = HexValue(text[i + 1]);
            const int lo = HexValue(text[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            // For "%4a" the digits are 4 and 10, giving 4 * 16 + 10 = 74, the letter J.
            out.push_back(static_cast<char>(hi << 4 | lo));
            i += 2;
        } else if (c == '+' && plus_is_space) {
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace

std::optional<std::string> QueryUnescape(std::string_view text) { return Unescape(text, true); }
std::optional<std::string> PathUnescape(std::string_view text) { return Unescape(text, false); }

void FormValues::AddEncoded(std::string_view text) {
    while (!text.empty()) {
        const size_t amp = text.find('&');
        std::string_view pair = text.substr(0, amp);
        text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
        if (pair.empty() || pair.find(';') != std::string_view::npos) continue;
        const size_t eq = pair.find('=');
        std::optional<std::string> key = QueryUnescape(pair.substr(0, eq));
        // Without "=" the whole piece is the key and the value is empty; "a=b=c" gives a the value
        // "b=c".
        std::optional<std::string> value =
            QueryUnescape(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
        if (!key || !value) continue;
        Add(std::move(*key), std::move(*value));
    }
}

// The view points into the stored string, so it must not outlive this object.
std::string_view FormValues::First(std::string_view key) const {
    const auto found = values_.find(key);
    if (found == values_.end() || found->second.empty()) return {};
    return found->second.front();
}

const std::vector<std::string>* FormValues::All(std::string_view key) const {
    const auto found = values_.find(key);
    return found == values_.end() ? nullptr : &found->second;
}

}  // namespace tevrin::service::server
