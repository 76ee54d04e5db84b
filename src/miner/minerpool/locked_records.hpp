// LockedRecords: several addresses' shared totals held locked at once, for a change of them all that is
// written as one (a settlement, a payment round) and must not interleave with another change of any of
// them. Each record is locked once, in address order, so two such changes never wait for each other;
// all are released together. Built and used by one thread (a settlement or transfer task).
#pragma once

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "core/fields/bytes_n.hpp"
#include "miner/minerpool/pool_store.hpp"

namespace tevrin::miner::minerpool {

class LockedRecords {
  public:
    explicit LockedRecords(std::vector<std::pair<core::fields::Bytes21, SharedAccountStoreDataPtr>> records);
    LockedRecords(const LockedRecords&) = delete;
    LockedRecords& operator=(const LockedRecords&) = delete;

    // The locked totals of the address; null when it is not among them.
    AccountStoreData* Data(const core::fields::Bytes21& address);

  private:
    struct Held {
        core::fields::Bytes21 address;
        SharedAccountStoreDataPtr record;
        std::unique_lock<std::mutex> lock;
    };
    std::vector<Held> held_;  // in address order
};

}  // namespace tevrin::miner::minerpool
