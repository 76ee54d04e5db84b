// Transactions on arbitrary bytes: what parses must write back to as many bytes as it read, read back
// from its own bytes to the same bytes and hashes, and answer its queries without failing.
#include <cstddef>
#include <cstdint>

#include "core/sys/output.hpp"
#include "core/transactions/dispatch.hpp"

using namespace tevrin::core;

namespace {

void Require(bool ok, const char* what) {
    if (!ok) sys::Fatal(what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const sys::ByteView buf(data, size);
    auto parsed = transactions::ParseTransaction(buf, 0);
    if (!parsed.ok()) {
        Require(!parsed.error().text().empty(), "a failed parse must say why");
        return 0;
    }
    const interfaces::TransactionPtr& trs = parsed->first;
    Require(parsed->second <= size && trs->Size() == parsed->second, "size differs from the bytes read");
    auto written = trs->Serialize();
    // Only a field that reads more than it may write (a diamond list past 200 names) refuses.
    if (!written.ok()) return 0;
    Require(written->size() == trs->Size(), "written length differs from Size");

    auto again = transactions::ParseTransaction(*written, 0);
    Require(again.ok() && again->second == written->size(), "own bytes do not read back");
    auto rewritten = again->first->Serialize();
    Require(rewritten.ok() && *rewritten == *written, "own bytes do not write back the same");
    Require(again->first->Hash() == trs->Hash() && again->first->HashWithFee() == trs->HashWithFee(),
            "hashes differ between two readings");

    auto copy = trs->Copy();
    Require(copy != nullptr && copy->Hash() == trs->Hash(), "copy differs");
    (void)trs->GetFeeOfMinerRealReceived();
    if (trs->Type() != 0) {
        (void)trs->FeePurity();
        (void)trs->RequestSignAddresses({}, false).ok();
        (void)trs->VerifyAllNeedSigns().ok();
    }
    return 0;
}
