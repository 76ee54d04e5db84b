/*
 * Packs and unpacks the bodies of the worker messages and carries out the server's side of a
 * registration. Writing and reading both go through a message's Fields list, which keeps their
 * order the same. HandleConnectToClient reads one frame, checks type, body and version in turn,
 * and replies through SendServerResponse.
 */
#include "miner/message/worker_messages.hpp"

#include "core/fields/field_sequence.hpp"
#include "core/sys/output.hpp"
#include "miner/message/frame.hpp"

namespace tevrin::miner::message {

using core::sys::Bytes;
using core::sys::Error;
using core::sys::Result;

namespace {

// The bodies hold fixed-width fields only, which cannot fail to write.
template <typename Msg>
Bytes SerializeBody(const Msg& msg) {
    Bytes out;
    out.reserve(msg.Size());
    (void)core::fields::FieldsSerializeTo(Msg::Fields(msg), out);
    return out;
}

}  // namespace

Bytes MsgWorkerRegistration::Serialize() const { return SerializeBody(*this); }

// Reads from `seek` on and gives the position after the last field.
Result<uint32_t> MsgWorkerRegistration::Parse(core::sys::ByteView buf, uint32_t seek) {
    return core::fields::FieldsParse(Fields(*this), buf, seek);
}

Bytes MsgServerResponse::Serialize() const { return SerializeBody(*this); }

Result<uint32_t> MsgServerResponse::Parse(core::sys::ByteView buf, uint32_t seek) {
    return core::fields::FieldsParse(Fields(*this), buf, seek);
}

Bytes MsgReportMiningResult::Serialize() const { return SerializeBody(*this); }

Result<uint32_t> MsgReportMiningResult::Parse(core::sys::ByteView buf, uint32_t seek) {
    return core::fields::FieldsParse(Fields(*this), buf, seek);
}

// A failed send is only printed and the caller is not told, so a registration can succeed although
// its reply never went out.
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
    // The fixed size refuses a frame by its length alone, before its body is read, so a message of
    // another size ends as a read error whatever its type.
    Result<Frame> frame = MsgReadFromTcpConn(*conn, kWorkerRegistrationSize, deadline);
    if (!frame.ok()) {
        // Only a passed deadline shuts the connection down; a wrong length found earlier leaves it
        // open for the error reply.
        if (core::sys::net::Clock::now() >= deadline) conn->Shutdown();
        SendServerResponse(conn, kResponseError, 0);
        return Error("read msg err");
    }
    // This refusal sends no reply, unlike the others.
    if (frame->type != kMsgTypeWorkerRegistration) return Error("msg type err");
    MsgWorkerRegistration registration;
    if (!registration.Parse(frame->body, 0).ok()) {
        SendServerResponse(conn, kResponseError, 0);
        return Error("msg parse err");
    }
    // Tested before the accepting reply, so a worker of another version gets its own code and is
    // never told that it is registered.
    if (registration.PoolAndWorkerAgreementVersionNumber.value != kAgreementVersion) {
        SendServerResponse(conn, kResponseVersionError, 0);
        return Error("version err");
    }
    // Only this reply carries the caller's value; the refusals send 0.
    SendServerResponse(conn, kResponseRegistered, value);
    return registration;
}

}  // namespace tevrin::miner::message
