#include "miner/message/worker_messages.hpp"

#include "core/sys/output.hpp"
#include "miner/message/frame.hpp"

namespace tevrin::miner::message {

using core::sys::Bytes;
using core::sys::Error;
using core::sys::Result;

Bytes MsgWorkerRegistration::Serialize() const {
    Bytes out;
    out.reserve(kWorkerRegistrationSize);
    PoolAndWorkerAgreementVersionNumber.SerializeTo(out);
    WorkerKind.SerializeTo(out);
    RewardAddress.SerializeTo(out);
    return out;
}

Result<uint32_t> MsgWorkerRegistration::Parse(core::sys::ByteView buf, uint32_t seek) {
    TEVRIN_ASSIGN_OR_RETURN(seek, PoolAndWorkerAgreementVersionNumber.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, WorkerKind.Parse(buf, seek));
    return RewardAddress.Parse(buf, seek);
}

Bytes MsgServerResponse::Serialize() const {
    Bytes out;
    out.reserve(kServerResponseSize);
    RetCode.SerializeTo(out);
    RetValue.SerializeTo(out);
    return out;
}

Result<uint32_t> MsgServerResponse::Parse(core::sys::ByteView buf, uint32_t seek) {
    TEVRIN_ASSIGN_OR_RETURN(seek, RetCode.Parse(buf, seek));
    return RetValue.Parse(buf, seek);
}

Bytes MsgReportMiningResult::Serialize() const {
    Bytes out;
    out.reserve(kReportMiningResultSize);
    MiningSuccessed.SerializeTo(out);
    BlockHeight.SerializeTo(out);
    HeadNonce.SerializeTo(out);
    CoinbaseNonce.SerializeTo(out);
    return out;
}

Result<uint32_t> MsgReportMiningResult::Parse(core::sys::ByteView buf, uint32_t seek) {
    TEVRIN_ASSIGN_OR_RETURN(seek, MiningSuccessed.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, BlockHeight.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, HeadNonce.Parse(buf, seek));
    return CoinbaseNonce.Parse(buf, seek);
}

void SendServerResponse(const core::sys::net::ConnPtr& conn, uint16_t code, uint8_t value) {
    MsgServerResponse response;
    response.RetCode = code;
    response.RetValue = value;
    if (Error err = MsgSendToTcpConn(conn, kMsgTypeServerResponse, response.Serialize()); err)
        core::sys::PrintLine(err.text());
}

Result<MsgWorkerRegistration> HandleConnectToClient(const core::sys::net::ConnPtr& conn, uint8_t value,
                                                    core::sys::net::Clock::duration timeout) {
    if (!conn) return Error("conn is nil");
    // The read's deadline stands in for a watchdog: a connection still unregistered when it passes is
    // shut down, so a silent peer cannot hold its slot.
    const core::sys::net::Deadline deadline = core::sys::net::DeadlineIn(timeout);
    Result<Frame> frame = MsgReadFromTcpConn(*conn, kWorkerRegistrationSize, deadline);
    if (!frame.ok()) {
        if (core::sys::net::Clock::now() >= deadline) conn->Shutdown();
        SendServerResponse(conn, kResponseError, 0);
        return Error("read msg err");
    }
    if (frame->type != kMsgTypeWorkerRegistration) return Error("msg type err");
    MsgWorkerRegistration registration;
    if (!registration.Parse(frame->body, 0).ok()) {
        SendServerResponse(conn, kResponseError, 0);
        return Error("msg parse err");
    }
    if (registration.PoolAndWorkerAgreementVersionNumber.value != kAgreementVersion) {
        SendServerResponse(conn, kResponseVersionError, 0);
        return Error("version err");
    }
    SendServerResponse(conn, kResponseRegistered, value);
    return registration;
}

}  // namespace tevrin::miner::message
