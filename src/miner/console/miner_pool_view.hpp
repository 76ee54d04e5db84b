// MinerPoolView: the console's PoolView over the running mining pool (minerpool::MinerPool). It reads the
// pool only through the pool's thread-safe accessors: its settings, its connection count, its current
// period and, for each account of that period, the address, the worker count, the period's worth and a
// copy of the stored totals taken under their own lock.
// Built by start-up next to the console with the started pool, which must outlive it; called from the
// console's serving threads.
// A template over the pool's type, so that the console's library needs none of the pool's headers; the
// pool type gives Config(), CurrentTcpConnectingCount() and CurrentPeriod() (null without a period),
// whose GetAccounts() lists accounts with Address(), ClientCount(), GetRealtimePowWorth() and StoreData().
#pragma once

#include <vector>

#include "miner/console/pool_view.hpp"

namespace tevrin::miner::console {

template <typename Pool>
class MinerPoolView final : public PoolView {
  public:
    explicit MinerPoolView(const Pool* pool) : pool_(pool) {}

    const minerpool::MinerPoolConfig& Config() const override { return pool_->Config(); }
    int64_t CurrentTcpConnectingCount() const override { return pool_->CurrentTcpConnectingCount(); }
    std::vector<ConsoleAccount> CurrentAccounts() const override {
        std::vector<ConsoleAccount> accounts;
        const auto period = pool_->CurrentPeriod();
        if (!period) return accounts;
        for (const auto& account : period->GetAccounts()) {
            accounts.push_back({account->Address(), account->ClientCount(), account->GetRealtimePowWorth(),
                                account->StoreData()->Get()});
        }
        return accounts;
    }

  private:
    const Pool* const pool_;
};

}  // namespace tevrin::miner::console
