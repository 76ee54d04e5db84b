// The worker protocol's messages on arbitrary bytes. The first byte picks the message (0: the 98-byte
// work record, 1: the work for a block, 2: a registration, 3: a mining result); what parses must write
// bytes that read back to the same bytes, and a solution checked on parsed work must rebuild work that
// does the same.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "core/sys/output.hpp"
#include "miner/message/pending_mining_block.hpp"
#include "miner/message/pow_master_msg.hpp"
#include "miner/message/worker_messages.hpp"

using namespace tevrin;
namespace message = tevrin::miner::message;
using core::sys::Bytes;
using core::sys::ByteView;

namespace {

void Require(bool ok, const char* what) {
    if (!ok) core::sys::Fatal(what);
}

// Parses, writes, and reads its own bytes again: both writings must agree.
template <typename Msg>
void RoundTrip(ByteView buf) {
    Msg msg;
    auto end = msg.Parse(buf, 0);
    if (!end.ok()) {
        Require(!end.error().text().empty(), "a failed parse must say why");
        return;
    }
    Require(*end <= buf.size(), "read past the end");
    Require(*end == msg.Size(), "size differs from the bytes read");
    const Bytes written = msg.Serialize();
    Require(written.size() == msg.Size(), "written length differs from Size");
    // A flag byte other than 0 reads as set and is written as 1; everything else writes back as read.
    Msg again;
    Require(again.Parse(written, 0).ok() && again.Serialize() == written,
            "own bytes do not read back the same");
}

void PowMaster(ByteView buf) {
    message::PowMasterMsg msg;
    // Unknown block versions print a line; keep to version 1 so the run is not all output.
    if (buf.size() > 9 && buf[9] != 1) return;
    auto end = msg.Parse(buf, 0);
    if (!end.ok()) return;
    Require(*end == message::kPowMasterMsgSize, "the record is not 98 bytes");
    auto written = msg.Serialize();
    Require(written.ok() && Bytes(buf.begin(), buf.begin() + *end) == *written,
            "the record does not write back");
}

void PendingWork(ByteView buf) {
    if (buf.empty() || buf[0] != 1) return;
    message::MsgPendingMiningBlockStuff work;
    auto end = work.Parse(buf, 0);
    if (!end.ok()) return;
    Require(*end <= buf.size(), "read past the end");
    auto written = work.Serialize();
    if (!written.ok()) return;
    message::MsgPendingMiningBlockStuff again;
    auto again_end = again.Parse(*written, 0);
    Require(again_end.ok() && *again_end == written->size(), "own bytes do not read back");
    Require(again.Serialize().ok() && *again.Serialize() == *written, "own bytes do not write back the same");

    core::fields::Bytes4 head_nonce(buf.first(std::min<size_t>(4, buf.size())));
    core::fields::Bytes32 coinbase_nonce(buf.last(std::min<size_t>(32, buf.size())));
    message::BothNonceResult solved = work.CalculateBlockHashByBothNonce(true, head_nonce, coinbase_nonce);
    Require(solved.work.has_value(), "asked-for work is missing");
    Require(solved.work->CalculateBlockHashByBothNonce(false, head_nonce, coinbase_nonce).hash == solved.hash,
            "the rebuilt work checks to another hash");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const ByteView buf(data + 1, size - 1);
    switch (data[0] % 4) {
        case 0:
            PowMaster(buf);
            break;
        case 1:
            PendingWork(buf);
            break;
        case 2:
            RoundTrip<message::MsgWorkerRegistration>(buf);
            break;
        default:
            RoundTrip<message::MsgReportMiningResult>(buf);
            break;
    }
    return 0;
}
