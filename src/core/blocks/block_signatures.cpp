#include "core/blocks/block_signatures.hpp"

#include <atomic>
#include <cstddef>

namespace tevrin::core::blocks {

sys::Result<bool> VerifyNeedSignsInParallel(sys::ParallelFor& threads,
                                            const std::vector<interfaces::TransactionPtr>& transactions) {
    const size_t count = transactions.size();
    // Only falls; every index below its final value has been checked and passed.
    std::atomic<size_t> first_failed{count};
    threads.Run(count, [&](size_t i) {
        if (i > first_failed.load(std::memory_order_relaxed)) return;
        sys::Result<bool> verified = transactions[i]->VerifyAllNeedSigns();
        if (verified.ok() && *verified) return;
        size_t seen = first_failed.load(std::memory_order_relaxed);
        while (i < seen && !first_failed.compare_exchange_weak(seen, i, std::memory_order_relaxed)) {
        }
    });
    const size_t failed = first_failed.load();
    if (failed == count) return true;
    // The check depends on the transaction alone: run again, it gives the failure it gave on its thread.
    // Only a refused block pays for it, and nothing is kept per transaction.
    return transactions[failed]->VerifyAllNeedSigns();
}

}  // namespace tevrin::core::blocks
