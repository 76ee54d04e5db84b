// A pool for the console's tests: the settings and counts a test sets, and accounts whose totals are
// saved in and read back from a real pool store on a scratch folder, as the running pool reads them.
// Thread-safe, since the console's serving threads read it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/account/account.hpp"
#include "miner/console/pool_view.hpp"
#include "miner/minerpool/pool_store.hpp"
#include "support/scratch_dir.hpp"

namespace tevrin::miner::console {

class PreparedPool : public PoolView {
  public:
    PreparedPool() {
        auto store = minerpool::OpenMinerPoolStore(dir_ / "pool");
        EXPECT_TRUE(store.ok()) << store.error().text();
        if (store.ok()) store_ = std::move(store).value();
        config_.TcpListenPort = 3339;
        config_.FeePercentage = 0.2;
        config_.RewardAccount = core::account::CreateAccountByPassword("console test pool");
    }

    // Adds an address to the period in progress with its totals saved in the store.
    void AddAccount(const core::fields::Bytes21& address, size_t clients, const mpz_class& worth,
                    const minerpool::AccountStoreData& totals) {
        EXPECT_FALSE(store_->saveAccountStoreData(address, totals));
        std::lock_guard<std::mutex> lock(mutex_);
        entries_.push_back({address, clients, worth});
    }
    void SetWorth(size_t index, const mpz_class& worth) {
        std::lock_guard<std::mutex> lock(mutex_);
        entries_.at(index).worth = worth;
    }
    void SetConnecting(int64_t count) {
        std::lock_guard<std::mutex> lock(mutex_);
        connecting_ = count;
    }
    void SetFee(double fee) { config_.FeePercentage = fee; }  // before any reader runs
    minerpool::PoolStore& Store() { return *store_; }

    const minerpool::MinerPoolConfig& Config() const override { return config_; }
    int64_t CurrentTcpConnectingCount() const override {
        std::lock_guard<std::mutex> lock(mutex_);
        return connecting_;
    }
    std::vector<ConsoleAccount> CurrentAccounts() const override {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<ConsoleAccount> accounts;
        for (const Entry& entry : entries_) {
            auto totals = store_->loadAccountStoreData(0, entry.address);
            EXPECT_TRUE(totals.ok());
            accounts.push_back({entry.address, entry.clients, entry.worth,
                                totals.ok() ? *totals : minerpool::AccountStoreData{}});
        }
        return accounts;
    }

  private:
    struct Entry {
        core::fields::Bytes21 address;
        size_t clients;
        mpz_class worth;
    };

    tevrin::testing::ScratchDir dir_;
    std::unique_ptr<minerpool::PoolStore> store_;
    minerpool::MinerPoolConfig config_;
    mutable std::mutex mutex_;  // guards entries_, connecting_
    std::vector<Entry> entries_;
    int64_t connecting_ = 0;
};

}  // namespace tevrin::miner::console
