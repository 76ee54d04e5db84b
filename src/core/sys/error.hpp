// Error values and results shared by every component.
// Failures travel as values: an Error is either empty (no failure) or holds an English text;
// a Result<T> holds a T or an Error. Both are plain values, safe to copy across threads.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/sys/sprintf.hpp"

namespace tevrin::core::sys {

// An empty Error means success; a non-empty one carries the failure's text.
class [[nodiscard]] Error {
public:
    Error() = default;
    explicit Error(std::string text) : text_(std::move(text)), failed_(true) {}

    // printf-style texts as the system quotes them, e.g. Error::Format("<%s> not a valid diamond name", s).
    template <typename... Args>
    static Error Format(std::string_view format, const Args&... args) {
        return Error(Sprintf(format, args...));
    }

    bool failed() const { return failed_; }
    explicit operator bool() const { return failed_; }
    const std::string& text() const { return text_; }

    friend bool operator==(const Error& a, const Error& b) = default;

private:
    std::string text_;
    bool failed_ = false;
};

// A value or an error. Build it from either; read value() only after checking ok().
template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : data_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
    Result(Error error) : data_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

    bool ok() const { return data_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(data_); }
    const T& value() const& { return std::get<0>(data_); }
    T&& value() && { return std::get<0>(std::move(data_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    // The failure; an empty Error when the result holds a value.
    const Error& error() const {
        static const Error kNone;
        return ok() ? kNone : std::get<1>(data_);
    }

private:
    std::variant<T, Error> data_;
};

}  // namespace tevrin::core::sys

// Returns the Error of an expression from the enclosing function when it failed.
#define TEVRIN_TRY(expr)                                              \
    do {                                                              \
        if (::tevrin::core::sys::Error tevrin_err_ = (expr); tevrin_err_) \
            return tevrin_err_;                                       \
    } while (0)

#define TEVRIN_CONCAT_INNER(a, b) a##b
#define TEVRIN_CONCAT(a, b) TEVRIN_CONCAT_INNER(a, b)

// Declares `lhs` from a Result, or returns its Error from the enclosing function.
#define TEVRIN_ASSIGN_OR_RETURN(lhs, expr) \
    TEVRIN_ASSIGN_OR_RETURN_IMPL(TEVRIN_CONCAT(tevrin_res_, __LINE__), lhs, expr)
#define TEVRIN_ASSIGN_OR_RETURN_IMPL(tmp, lhs, expr) \
    auto tmp = (expr);                               \
    if (!tmp.ok()) return tmp.error();               \
    lhs = std::move(tmp).value()
