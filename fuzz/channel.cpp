// Every channel document parser over the input, at the start and one byte in; what parsed is written back
// and must give Size() bytes, the bytes read (flag bytes other than 0 and 1 come back as 1), and read
// back the same. The signature checks must answer without crashing.
#include <cstdint>

#include "core/channel/exchange_evidence.hpp"
#include "core/channel/prove_body.hpp"
#include "core/channel/reconciliation_bill.hpp"
#include "core/channel/transfer_form.hpp"
#include "core/fields/bytes_n.hpp"
#include "round_trip.hpp"

namespace {

using namespace tevrin::core;
using tevrin::fuzz::BytesRead;
using tevrin::fuzz::Require;

template <typename T, typename Checks>
void Check(sys::ByteView buf, uint32_t seek, Checks checks) {
    T doc;
    const auto read = BytesRead(buf, seek, doc.Parse(buf, seek));
    if (!read) return;
    const sys::Bytes out = doc.Serialize();
    Require(out.size() == doc.Size());
    tevrin::fuzz::RequireWrittenAsRead(out, *read);
    T again;
    auto reread = again.Parse(out, 0);
    Require(reread.ok() && *reread == out.size() && again.Serialize() == out);
    checks(doc);
}

void CheckAll(sys::ByteView buf, uint32_t seek) {
    const fields::Bytes21 left = fields::Bytes21(buf.subspan(0, std::min<size_t>(buf.size(), 21)));
    Check<channel::OnChainArbitrationBasisReconciliation>(
        buf, seek, [&](const auto& d) { (void)d.CheckAddressAndSign(left, left); });
    Check<channel::ChannelChainTransferProveBodyInfo>(
        buf, seek, [](const auto& d) { (void)d.GetSignStuffHashHalfChecker(); });
    Check<channel::OffChainFormPaymentChannelTransfer>(
        buf, seek, [](const auto& d) { (void)d.CheckMustAddressAndSigns(); });
    Check<channel::ChannelAmountAndOnChainAmountTransferEachOtherByAtomicExchange>(
        buf, seek, [](const auto& d) { (void)d.CheckMustAddressAndSigns(); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return tevrin::fuzz::AtStartAndOneIn(data, size, CheckAll);
}
