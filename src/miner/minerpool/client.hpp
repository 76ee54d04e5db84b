// Client: one worker connection of the mining pool, with the work it was sent and the queue of its
// outgoing messages. Built by the pool's accept callback; its reader task registers it and handles its
// results, its writer task drains the queue, and the pool's tasks hand it work from any thread. All
// methods are thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "core/fields/bytes_n.hpp"
#include "core/interfaces/block.hpp"
#include "core/sys/bytes.hpp"
#include "core/sys/channel.hpp"
#include "core/sys/net/conn.hpp"

namespace tevrin::miner::minerpool {

class Account;

inline constexpr size_t kOutboxCapacity = 64;  // messages a worker may leave unread before it is closed
// Pieces of work of one target kept per client; the oldest goes first (a worker may register again and
// again, each time for new work).
inline constexpr size_t kMaxWorkItemsPerClient = 64;

// One piece of work handed to a client.
struct WorkItem {
    // The period's target block when the work was made; it keeps changing in place with each new work.
    core::interfaces::BlockPtr miningBlock;
    uint32_t miningCoinbaseMsgNum = 0;
    // Head and meta as they were sent, so that a result is checked against the pool's own head.
    core::interfaces::BlockPtr sentHead;
};

class Client {
  public:
    explicit Client(core::sys::net::ConnPtr conn)
        : conn_(std::move(conn)),
          outbox_(std::make_shared<core::sys::Channel<core::sys::Bytes>>(kOutboxCapacity)) {}
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    const core::sys::net::ConnPtr& Conn() const { return conn_; }

    // Registers the client with an address and its account (again after a period closed).
    void SetRegistration(const core::fields::Bytes21& address, std::shared_ptr<Account> account);
    // Forgets the account (when the connection ends) and gives it.
    std::shared_ptr<Account> TakeAccount();
    std::shared_ptr<Account> BelongAccount() const;
    bool Registered() const;

    // Notes new work. The items of other targets are dropped, since their blocks are no longer mined
    // (each holds its template); a result for a dropped item is ignored.
    void AddWorkItem(WorkItem item);
    // Takes the item sent with this height, coinbase message number and merkle root; nothing when there
    // is none. Numbers start again with each new target, so the root tells two targets apart.
    std::optional<WorkItem> PopWorkItem(uint64_t height, uint32_t coinbase_msg_num,
                                        const core::fields::Bytes32& mrkl_root);
    size_t WorkItemCount() const;

    // Queues one message for the writer task; a worker that leaves too many unread is closed.
    void Send(core::sys::Bytes message);
    void Send(std::string_view text) { Send(core::sys::Bytes(text.begin(), text.end())); }
    // The writer task's queue; closed when the connection ends.
    const std::shared_ptr<core::sys::Channel<core::sys::Bytes>>& Outbox() const { return outbox_; }

    // Wakes the reader, which then ends the connection.
    void Close() { conn_->Shutdown(); }

  private:
    const core::sys::net::ConnPtr conn_;
    const std::shared_ptr<core::sys::Channel<core::sys::Bytes>> outbox_;

    mutable std::mutex mutex_;  // guards address_, account_, workItems_
    std::optional<core::fields::Bytes21> address_;
    std::shared_ptr<Account> account_;
    std::vector<WorkItem> workItems_;
};

using ClientPtr = std::shared_ptr<Client>;

}  // namespace tevrin::miner::minerpool
