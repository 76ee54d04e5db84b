#include "miner/memtxpool/tx_group.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace tevrin::miner::memtxpool {
namespace {

struct Entry {
    int id;
    uint64_t purity;
    int64_t fee;
};

// The insertion rules as a plain list walked from the tail: a purity at or below the tail's goes last;
// otherwise next to the tail-most item of the same purity (before it only when the fee is higher), or
// after the items of higher purity.
void ModelAdd(std::vector<Entry>& list, const Entry& e) {
    if (list.empty() || list.back().purity >= e.purity) {
        list.push_back(e);
        return;
    }
    for (size_t i = list.size(); i-- > 0;) {
        if (list[i].purity == e.purity) {
            list.insert(list.begin() + static_cast<std::ptrdiff_t>(e.fee > list[i].fee ? i : i + 1), e);
            return;
        }
        if (list[i].purity < e.purity && (i == 0 || list[i - 1].purity > e.purity)) {
            list.insert(list.begin() + static_cast<std::ptrdiff_t>(i), e);
            return;
        }
    }
}

core::fields::Bytes32 HashOf(int id) {
    core::fields::Bytes32 hash{};
    hash.bytes[0] = static_cast<uint8_t>(id);
    hash.bytes[1] = static_cast<uint8_t>(id >> 8);
    return hash;
}

std::vector<int> GroupOrder(const TxGroup& group) {
    std::vector<int> ids;
    group.CopyFromHead([&](const TxItem& item) {
        ids.push_back(item.hash.bytes[0] | (item.hash.bytes[1] << 8));
        return true;
    });
    return ids;
}

TEST(TxGroupTest, OrderMatchesTheTailWalkThroughAddsAndRemovals) {
    std::mt19937 rng(7);
    for (int round = 0; round < 20; ++round) {
        TxGroup group;
        std::vector<Entry> model;
        int next_id = 0;
        for (int step = 0; step < 400; ++step) {
            if (!model.empty() && rng() % 4 == 0) {
                const size_t at = rng() % model.size();
                ASSERT_NE(group.RemoveByTxHash(HashOf(model[at].id)), nullptr);
                model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
            } else {
                // Few distinct purities and fees, so runs and ties are common.
                const Entry e{next_id++, rng() % 6, static_cast<int64_t>(rng() % 4 + 1)};
                auto item = std::make_unique<TxItem>();
                item->hash = HashOf(e.id);
                item->feepurity = e.purity;
                item->fee = core::fields::NewAmountByUnit248(e.fee);
                ASSERT_TRUE(group.Add(std::move(item)));
                ModelAdd(model, e);
            }
            std::vector<int> want;
            for (const Entry& e : model) want.push_back(e.id);
            ASSERT_EQ(GroupOrder(group), want) << "round " << round << " step " << step;
        }
        group.Clean();
        EXPECT_EQ(group.Count(), 0);
    }
}

}  // namespace
}  // namespace tevrin::miner::memtxpool
