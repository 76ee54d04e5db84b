/*
 * Keeps one address's workers, its found block and the worth of its reported hashes behind two
 * separate mutexes, so that adding up work does not wait for a change to the worker list. No
 * method holds both locks, and readers get copies.
 */
#include "miner/minerpool/pool_account.hpp"

#include <algorithm>

#include "mint/difficulty/worth.hpp"

namespace tevrin::miner::minerpool {

void Account::AddClient(const ClientPtr& client) {
    std::lock_guard<std::mutex> lock(clientsMutex_);
    // Adding the same client again leaves a single entry, so ClientCount counts distinct clients.
    if (std::find(activeClients_.begin(), activeClients_.end(), client) == activeClients_.end())
        activeClients_.push_back(client);
}

void Account::RemoveClient(const Client* client) {
    std::lock_guard<std::mutex> lock(clientsMutex_);
    std::erase_if(activeClients_, [&](const ClientPtr& c) { return c.get() == client; });
}

std::vector<ClientPtr> Account::Clients() const {
    std::lock_guard<std::mutex> lock(clientsMutex_);
    // The caller walks its own copy without the lock, and the pointers in it keep a client alive
    // even if it is removed meanwhile.
    return activeClients_;
}

size_t Account::ClientCount() const {
    std::lock_guard<std::mutex> lock(clientsMutex_);
    return activeClients_.size();
}

void Account::AddPowWorth(const core::fields::Bytes32& hash) {
    // The worth is computed before locking, so the mutex covers just the addition.
    const mpz_class worth = mint::difficulty::CalculateHashWorth(hash.bytes);
    std::lock_guard<std::mutex> lock(change_);
    realtimePowWorth_ += worth;
}

mpz_class Account::GetRealtimePowWorth() const {
    std::lock_guard<std::mutex> lock(change_);
    return realtimePowWorth_;
}

void Account::SetMiningSuccessBlock(core::interfaces::BlockPtr block) {
    std::lock_guard<std::mutex> lock(clientsMutex_);
    miningSuccessBlock_ = std::move(block);
}

core::interfaces::BlockPtr Account::MiningSuccessBlock() const {
    std::lock_guard<std::mutex> lock(clientsMutex_);
    return miningSuccessBlock_;
}

}  // namespace tevrin::miner::minerpool
