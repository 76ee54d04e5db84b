// Wire forms made of a fixed sequence of field types, written, read and measured in order: the channel
// documents and the action bodies. Each user names its fields once as a tuple of references
// (std::tie); these helpers do the rest. Pure functions, any thread.
#pragma once

#include <cstdint>
#include <tuple>
#include <type_traits>

#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"

namespace tevrin::core::channel {

namespace detail {

// Most fields cannot fail to write; a diamond list can, and says so with an Error.
template <typename Field>
sys::Error WriteField(const Field& field, sys::Bytes& out) {
    if constexpr (std::is_same_v<decltype(field.SerializeTo(out)), sys::Error>) {
        return field.SerializeTo(out);
    } else {
        field.SerializeTo(out);
        return sys::Error();
    }
}

}  // namespace detail

// Total wire length of the fields.
template <typename Tuple>
uint32_t FieldsSize(const Tuple& fields) {
    return std::apply([](const auto&... f) { return (uint32_t{0} + ... + f.Size()); }, fields);
}

// Appends the fields in order; stops at the first field that cannot be written and gives its error.
template <typename Tuple>
sys::Error FieldsSerializeTo(const Tuple& fields, sys::Bytes& out) {
    sys::Error err;
    std::apply([&](const auto&... f) { (void)((err = detail::WriteField(f, out), !err.failed()) && ...); },
               fields);
    return err;
}

// Reads the fields in order from `seek`; the first field that cannot be read ends the parse with its
// error. Gives the position behind the last field.
template <typename Tuple>
sys::Result<uint32_t> FieldsParse(Tuple fields, sys::ByteView buf, uint32_t seek) {
    sys::Error err;
    auto read = [&](auto& f) {
        auto next = f.Parse(buf, seek);
        if (!next.ok()) {
            err = next.error();
            return false;
        }
        seek = *next;
        return true;
    };
    std::apply([&](auto&... f) { (void)(read(f) && ...); }, fields);
    if (err) return err;
    return seek;
}

}  // namespace tevrin::core::channel
