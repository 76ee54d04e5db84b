// PoolView: what the mining pool's web console reads of the pool: its settings, its open worker
// connections and the accounts of the period in progress, each as a copy taken at the call.
// Implemented over the running pool (MinerPoolView) and by tests over prepared data; called from the
// console's serving threads, several at once, so implementations must be thread-safe.
#pragma once

#include <gmpxx.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/fields/bytes_n.hpp"
#include "miner/minerpool/pool_config.hpp"
#include "miner/minerpool/pool_store.hpp"

namespace tevrin::miner::console {

// One address of the period in progress.
struct ConsoleAccount {
    core::fields::Bytes21 address;
    size_t clients = 0;                     // connected workers
    mpz_class realtimePowWorth;             // worth of the work reported in the period
    minerpool::AccountStoreData storeData;  // the address's stored totals
};

class PoolView {
  public:
    virtual ~PoolView() = default;
    virtual const minerpool::MinerPoolConfig& Config() const = 0;
    // Worker connections that passed the admission checks.
    virtual int64_t CurrentTcpConnectingCount() const = 0;
    // The accounts of the period in progress, in the period's own order; empty without a period.
    virtual std::vector<ConsoleAccount> CurrentAccounts() const = 0;
};

}  // namespace tevrin::miner::console
