// Wire forms made of a fixed sequence of field types, written, read and measured in order: the ledger
// records, the channel documents and the action bodies. Each user names its fields once as a tuple of
// references (std::tie, or FieldSeq when the sequence holds an optional group or a counted list); these
// helpers do the rest. Pure functions, any thread.
#pragma once

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/fields/bool_field.hpp"
#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"

namespace tevrin::core::fields {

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

// A sequence of fields: named fields are held by reference, groups and lists built in place by value.
template <typename... Fields>
std::tuple<Fields...> FieldSeq(Fields&&... fields) {
    return std::tuple<Fields...>(std::forward<Fields>(fields)...);
}

// Fields present only while a condition on the fields before them holds. The condition is asked again
// at each use, so a parse tests the values it has just read.
template <typename Present, typename Tuple>
class OptionalGroup {
  public:
    OptionalGroup(Present present, Tuple fields) : present_(std::move(present)), fields_(std::move(fields)) {}

    uint32_t Size() const { return present_() ? FieldsSize(fields_) : 0; }
    [[nodiscard]] sys::Error SerializeTo(sys::Bytes& out) const {
        return present_() ? FieldsSerializeTo(fields_, out) : sys::Error();
    }
    [[nodiscard]] sys::Result<uint32_t> Parse(sys::ByteView buf, uint32_t seek) {
        if (!present_()) return seek;
        return FieldsParse(fields_, buf, seek);
    }

  private:
    Present present_;
    Tuple fields_;
};

template <typename Present, typename Tuple>
OptionalGroup<Present, Tuple> OnlyWhen(Present present, Tuple fields) {
    return {std::move(present), std::move(fields)};
}

// The common case: the group follows a flag that says whether it is there.
template <typename Tuple>
auto OnlyWhenSet(const Bool& flag, Tuple fields) {
    return OnlyWhen([flag = &flag] { return flag->value; }, std::move(fields));
}

// A list of fixed-width fields whose count is a field read before it. Written as held (the count field
// is not compared); read as `count` items, replacing the list, with room reserved only for what the
// buffer can still hold.
template <typename Count, typename List>
class CountedList {
  public:
    using Item = typename std::remove_const_t<List>::value_type;

    CountedList(Count& count, List& list) : count_(count), list_(list) {}

    uint32_t Size() const { return static_cast<uint32_t>(Item::kSize * list_.size()); }
    void SerializeTo(sys::Bytes& out) const {
        for (const Item& item : list_) item.SerializeTo(out);
    }
    [[nodiscard]] sys::Result<uint32_t> Parse(sys::ByteView buf, uint32_t seek) {
        const uint32_t count = count_.value;
        list_.clear();
        const size_t room = seek < buf.size() ? (buf.size() - seek) / Item::kSize : 0;
        list_.reserve(std::min<size_t>(count, room));
        for (uint32_t i = 0; i < count; ++i) {
            Item item;
            TEVRIN_ASSIGN_OR_RETURN(seek, item.Parse(buf, seek));
            list_.push_back(item);
        }
        return seek;
    }

  private:
    Count& count_;
    List& list_;
};

template <typename Count, typename List>
CountedList<Count, List> ListOf(Count& count, List& list) {
    return {count, list};
}

}  // namespace tevrin::core::fields
