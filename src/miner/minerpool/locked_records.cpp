#include "miner/minerpool/locked_records.hpp"

#include <algorithm>

namespace tevrin::miner::minerpool {

LockedRecords::LockedRecords(
    std::vector<std::pair<core::fields::Bytes21, SharedAccountStoreDataPtr>> records) {
    std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first.bytes < b.first.bytes : a.second.get() < b.second.get();
    });
    for (auto& [address, record] : records) {
        if (!record) continue;
        const SharedAccountStoreData* seen = record.get();
        if (std::any_of(held_.begin(), held_.end(), [seen](const Held& h) { return h.record.get() == seen; }))
            continue;
        std::unique_lock<std::mutex> lock(record->changeMutex);
        held_.push_back(Held{address, std::move(record), std::move(lock)});
    }
}

AccountStoreData* LockedRecords::Data(const core::fields::Bytes21& address) {
    const auto it = std::lower_bound(
        held_.begin(), held_.end(), address,
        [](const Held& h, const core::fields::Bytes21& a) { return h.address.bytes < a.bytes; });
    return it != held_.end() && it->address == address ? &it->record->data_ : nullptr;
}

}  // namespace tevrin::miner::minerpool
