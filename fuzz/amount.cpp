// Amount wire form and text forms on arbitrary bytes: what parses must write back byte for byte,
// its fin text must read back to the same value, and the arithmetic must stay exact.
#include "core/fields/amount.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/sys/output.hpp"

using tevrin::core::fields::Amount;
using tevrin::core::sys::Bytes;
using tevrin::core::sys::ByteView;
using tevrin::core::sys::Fatal;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ByteView buf(data, size);
    std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)tevrin::core::fields::NewAmountFromFinString(text).ok();
    (void)tevrin::core::fields::NewAmountFromMeiStringUnsafe(text).ok();

    Amount a;
    auto end = a.Parse(buf, 0);
    if (!end.ok()) return 0;
    if (a.Serialize() != Bytes(buf.begin(), buf.begin() + *end) || a.Size() != *end) {
        Fatal("written amount differs from the bytes read");
    }
    mpz_class value = a.GetValue();
    auto back = tevrin::core::fields::NewAmountFromFinString(a.ToFinString());
    if (back.ok() && back->GetValue() != value) Fatal("fin text read back to another value");
    (void)a.ToMeiString();
    (void)a.ToMei();
    (void)a.CompressForMainNumLen(4, true).ok();
    (void)a.EllipsisDecimalFor11SizeStore().ok();

    // A second amount behind the first: sums and order must match the exact values.
    Amount b;
    if (!b.Parse(buf, *end).ok()) return 0;
    mpz_class other = b.GetValue();
    auto sum = a.Add(b);
    if (sum.ok() && sum->GetValue() != value + other) Fatal("sum differs from the exact sum");
    auto diff = a.Sub(b);
    if (diff.ok() && diff->GetValue() != value - other) Fatal("difference differs from the exact difference");
    if (a.LessThan(b) != (value < other) || a.MoreThan(b) != (value > other)) Fatal("order differs");
    return 0;
}
