// A mining pool worker for tests: a plain loopback TCP connection that writes the pool's raw messages
// (registration, ping, results) byte for byte and reads its replies with bounded waits. One test thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/fields/bytes_n.hpp"
#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"
#include "core/sys/net/conn.hpp"
#include "miner/message/pow_master_msg.hpp"

namespace tevrin::miner::minerpool::testing {

inline constexpr std::chrono::seconds kReplyWait{5};

class RawWorker {
  public:
    explicit RawWorker(uint16_t port) {
        auto conn =
            core::sys::net::Conn::Dial(core::sys::net::TcpAddr::FromIPv4({127, 0, 0, 1}, port), kReplyWait);
        if (conn.ok()) conn_ = *conn;
    }
    bool Connected() const { return conn_ != nullptr; }

    [[nodiscard]] core::sys::Error Send(core::sys::ByteView bytes) {
        return conn_->WriteAll(bytes, core::sys::net::DeadlineIn(kReplyWait));
    }
    [[nodiscard]] core::sys::Error Register(const core::fields::Bytes21& address) {
        return Send(address.bytes);
    }
    [[nodiscard]] core::sys::Error Ping(uint64_t height) {
        core::sys::Bytes msg = {'p', 'i', 'n', 'g'};
        for (int shift = 32; shift >= 0; shift -= 8) msg.push_back(static_cast<uint8_t>(height >> shift));
        return Send(msg);
    }

    // Exactly `n` bytes, or an error after the wait ("EOF" once the pool closed the connection).
    core::sys::Result<core::sys::Bytes> Read(size_t n, std::chrono::milliseconds wait = kReplyWait) {
        core::sys::Bytes out(n);
        if (core::sys::Error err = conn_->ReadFull(out, core::sys::net::DeadlineIn(wait)); err) return err;
        return out;
    }
    // A text reply of the pool, or the read's error text.
    std::string ReadText(size_t n) {
        auto bytes = Read(n);
        return bytes.ok() ? std::string(bytes->begin(), bytes->end()) : "<" + bytes.error().text() + ">";
    }
    core::sys::Result<message::PowMasterMsg> ReadWork() {
        TEVRIN_ASSIGN_OR_RETURN(core::sys::Bytes bytes, Read(message::kPowMasterMsgSize));
        message::PowMasterMsg msg;
        TEVRIN_ASSIGN_OR_RETURN(uint32_t end, msg.Parse(bytes, 0));
        (void)end;
        return msg;
    }
    // True when the pool closes the connection within the wait (nothing else may arrive first).
    bool ClosedWithin(std::chrono::milliseconds wait) {
        core::sys::Bytes one(1);
        core::sys::Error err = conn_->ReadFull(one, core::sys::net::DeadlineIn(wait));
        return err && err.text() != core::sys::net::kErrTimeout;
    }
    // Nothing arrives and the connection stays open for the wait.
    bool QuietFor(std::chrono::milliseconds wait) {
        core::sys::Bytes one(1);
        core::sys::Error err = conn_->ReadFull(one, core::sys::net::DeadlineIn(wait));
        return err && err.text() == core::sys::net::kErrTimeout;
    }

    // The 98-byte report of a nonce for a piece of work: its number and head, the nonce in both.
    static core::sys::Bytes Report(uint8_t status, const message::PowMasterMsg& work, uint32_t nonce) {
        message::PowMasterMsg msg;
        msg.Status.value = status;
        msg.CoinbaseMsgNum = work.CoinbaseMsgNum;
        for (int i = 0; i < 4; ++i) msg.NonceBytes.bytes[i] = static_cast<uint8_t>(nonce >> (24 - 8 * i));
        msg.BlockHeadMeta = work.BlockHeadMeta->CopyHeadMetaForMining();
        msg.BlockHeadMeta->SetNonce(nonce);
        auto bytes = msg.Serialize();
        return bytes.ok() ? *bytes : core::sys::Bytes{};
    }

  private:
    core::sys::net::ConnPtr conn_;
};

}  // namespace tevrin::miner::minerpool::testing
