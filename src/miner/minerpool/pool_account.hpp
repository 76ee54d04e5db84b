// Account: one reward address within one accounting period of the mining pool: its connected workers,
// the worth of the work they reported in the period, the block it found, and its stored totals, which
// the address's accounts of all periods share. Built by the registration of a worker (under the pool's
// period lock); read and changed by connection tasks, the pool's loop, the accounting tasks and the
// console. All methods are thread-safe.
#pragma once

#include <gmpxx.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "core/fields/bytes_n.hpp"
#include "core/interfaces/block.hpp"
#include "miner/minerpool/client.hpp"
#include "miner/minerpool/pool_store.hpp"

namespace tevrin::miner::minerpool {

class RealtimePeriod;

class Account {
  public:
    Account(std::weak_ptr<RealtimePeriod> period, const core::fields::Bytes21& address,
            SharedAccountStoreDataPtr store_data)
        : period_(std::move(period)), address_(address), storeData_(std::move(store_data)) {}
    Account(const Account&) = delete;
    Account& operator=(const Account&) = delete;

    // The address's account for another period: the same address and stored record, no clients, no
    // found block, worth 0.
    std::shared_ptr<Account> CopyByPeriod(std::weak_ptr<RealtimePeriod> period) const {
        return std::make_shared<Account>(std::move(period), address_, storeData_);
    }

    const core::fields::Bytes21& Address() const { return address_; }
    // Null once the period is gone.
    std::shared_ptr<RealtimePeriod> Period() const { return period_.lock(); }
    // The stored totals; guarded by their own mutex.
    const SharedAccountStoreDataPtr& StoreData() const { return storeData_; }

    void AddClient(const ClientPtr& client);
    void RemoveClient(const Client* client);
    std::vector<ClientPtr> Clients() const;
    size_t ClientCount() const;

    // Adds the worth of a hash (its leading zero bytes) to the period's worth.
    void AddPowWorth(const core::fields::Bytes32& hash);
    mpz_class GetRealtimePowWorth() const;

    void SetMiningSuccessBlock(core::interfaces::BlockPtr block);
    core::interfaces::BlockPtr MiningSuccessBlock() const;

  private:
    const std::weak_ptr<RealtimePeriod> period_;
    const core::fields::Bytes21 address_;
    const SharedAccountStoreDataPtr storeData_;

    mutable std::mutex clientsMutex_;  // guards activeClients_, miningSuccessBlock_
    std::vector<ClientPtr> activeClients_;
    core::interfaces::BlockPtr miningSuccessBlock_;

    mutable std::mutex change_;  // guards realtimePowWorth_
    mpz_class realtimePowWorth_ = 0;
};

using AccountPtr = std::shared_ptr<Account>;

}  // namespace tevrin::miner::minerpool
