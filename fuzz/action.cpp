// ParseAction over the input, at the start and one byte in; what parsed is written back and must give
// Size() bytes, the bytes read (flag bytes other than 0 and 1 come back as 1), and read back the same.
#include <cstdint>
#include <cstdlib>

#include "core/actions/dispatch.hpp"
#include "core/sys/bytes.hpp"

namespace {

using namespace tevrin::core;

void Require(bool ok) {
    if (!ok) std::abort();
}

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
    Require(out->size() == read.size());
    for (size_t i = 0; i < read.size(); ++i) Require((*out)[i] == read[i] || ((*out)[i] == 1 && read[i] > 1));
    auto again = actions::ParseAction(*out, 0);
    Require(again.ok() && again->seek == out->size());
    auto out_again = again->action->Serialize();
    Require(out_again.ok() && *out_again == *out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const sys::ByteView buf(data, size);
    Check(buf, 0);
    if (size > 0) Check(buf, 1);
    return 0;
}
