// The fixed-size bodies of the worker protocol: a worker's registration (type 1), the server's response
// (type 2) and a worker's mining result (type 4); and the registration handshake of a new connection.
// Plain values; the handshake runs on the connection's own reader task.
#pragma once

#include <chrono>
#include <cstdint>
#include <tuple>

#include "core/fields/bool_field.hpp"
#include "core/fields/bytes_n.hpp"
#include "core/fields/varuint.hpp"
#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"
#include "core/sys/net/conn.hpp"

namespace tevrin::miner::message {

inline constexpr uint32_t kWorkerRegistrationSize = 24;  // bytes
inline constexpr uint32_t kServerResponseSize = 3;       // bytes
inline constexpr uint32_t kReportMiningResultSize = 42;  // bytes

inline constexpr uint16_t kAgreementVersion = 1;  // the only protocol version

// Response codes of MsgServerResponse.
inline constexpr uint16_t kResponseRegistered = 0;
inline constexpr uint16_t kResponseError = 1;
inline constexpr uint16_t kResponseVersionError = 2;
inline constexpr uint16_t kResponseTooManyWorkers = 3;

// A connection that has not registered within this time is closed.
inline constexpr std::chrono::seconds kRegistrationTimeout{10};

struct MsgWorkerRegistration {
    core::fields::VarUint2 PoolAndWorkerAgreementVersionNumber;
    core::fields::VarUint1 WorkerKind;    // not interpreted
    core::fields::Bytes21 RewardAddress;  // not interpreted by the worker server

    template <typename Self>
    static auto Fields(Self& self) {
        return std::tie(self.PoolAndWorkerAgreementVersionNumber, self.WorkerKind, self.RewardAddress);
    }
    core::sys::Bytes Serialize() const;
    [[nodiscard]] core::sys::Result<uint32_t> Parse(core::sys::ByteView buf, uint32_t seek);
    uint32_t Size() const { return kWorkerRegistrationSize; }
};

struct MsgServerResponse {
    core::fields::VarUint2 RetCode;
    core::fields::VarUint1 RetValue;  // with code 0, the value the server chose

    template <typename Self>
    static auto Fields(Self& self) {
        return std::tie(self.RetCode, self.RetValue);
    }
    core::sys::Bytes Serialize() const;
    [[nodiscard]] core::sys::Result<uint32_t> Parse(core::sys::ByteView buf, uint32_t seek);
    uint32_t Size() const { return kServerResponseSize; }
};

struct MsgReportMiningResult {
    core::fields::Bool MiningSuccessed;  // the worker claims a solution
    core::fields::VarUint5 BlockHeight;
    core::fields::Bytes4 HeadNonce;       // the 4 nonce bytes of the block head
    core::fields::Bytes32 CoinbaseNonce;  // the miner nonce of the coinbase

    template <typename Self>
    static auto Fields(Self& self) {
        return std::tie(self.MiningSuccessed, self.BlockHeight, self.HeadNonce, self.CoinbaseNonce);
    }
    core::sys::Bytes Serialize() const;
    [[nodiscard]] core::sys::Result<uint32_t> Parse(core::sys::ByteView buf, uint32_t seek);
    uint32_t Size() const { return kReportMiningResultSize; }
};

// Sends a type-2 frame; a failed send is printed on a line of its own and otherwise ignored.
void SendServerResponse(const core::sys::net::ConnPtr& conn, uint16_t code, uint8_t value);

// Registers a new connection: reads a 24-byte type-1 frame within `timeout` (after which the connection
// is shut down) and answers it. Fails with "read msg err" (answered with code 1), "msg type err" (no
// answer), "msg parse err" (code 1) or "version err" (code 2); on success answers code 0 with `value`.
[[nodiscard]] core::sys::Result<MsgWorkerRegistration> HandleConnectToClient(
    const core::sys::net::ConnPtr& conn, uint8_t value,
    core::sys::net::Clock::duration timeout = kRegistrationTimeout);

}  // namespace tevrin::miner::message
