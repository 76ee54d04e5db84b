// ParseAction over the input, at the start and one byte in; what parsed is written back and must give
// Size() bytes, the bytes read (flag bytes other than 0 and 1 come back as 1), and read back the same.
#include <cstdint>

#include "core/actions/dispatch.hpp"
#include "core/sys/bytes.hpp"
#include "round_trip.hpp"

namespace {

using namespace tevrin::core;
using tevrin::fuzz::Require;

void Check(sys::ByteView buf, uint32_t seek) {
    auto parsed = actions::ParseAction(buf, seek);
    if (!parsed.ok()) {
        Require(!parsed.error().text().empty());
        return;
    }
    Require(parsed->seek > seek && parsed->seek <= buf.size());
    const sys::ByteView read = buf.subspan(seek, parsed->seek - seek);
    Require(parsed->action->Size() == read.size());
    auto out = parsed->action->Serialize();
    if (!out.ok()) {
        // Reading takes diamond lists of up to 255 names; writing refuses more than 200.
        Require(out.error().text() == "diamonds quantity cannot over 200");
        return;
    }
    tevrin::fuzz::RequireWrittenAsRead(*out, read);
    auto again = actions::ParseAction(*out, 0);
    Require(again.ok() && again->seek == out->size());
    auto out_again = again->action->Serialize();
    Require(out_again.ok() && *out_again == *out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return tevrin::fuzz::AtStartAndOneIn(data, size, Check);
}
