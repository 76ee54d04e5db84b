// UnsettledFind: a block the mining pool found, as it is kept in the pool's store from the find until its
// settlement 33 seconds later, so that a restart in between still settles it: the block's height and
// hash, when it was found, the finder's address, and each address of the closed period with its worth.
// Also the stored list of such finds. Plain values, built by the pool's loop at a find and read back by
// the store at start-up; any thread.
#pragma once

#include <gmpxx.h>

#include <cstdint>
#include <vector>

#include "core/fields/bytes_n.hpp"
#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"

namespace tevrin::miner::minerpool {

// One address of the closed period.
struct UnsettledWorth {
    core::fields::Bytes21 address;
    // Its last payment height as the period knew it, for an address the store holds no totals of yet.
    uint32_t prevTransferBlockHeight = 0;
    mpz_class worth;  // of its work in the period, not negative

    friend bool operator==(const UnsettledWorth&, const UnsettledWorth&) = default;
};

struct UnsettledFind {
    static constexpr uint32_t kHeadSize = 69;   // bytes: height 4, hash 32, found-at 8, finder 21, count 4
    static constexpr uint32_t kWorthHead = 27;  // bytes per address before its worth: address 21,
                                                // height 4, worth length 2

    uint32_t height = 0;
    core::fields::Bytes32 hash;
    int64_t foundAt = 0;  // Unix seconds
    core::fields::Bytes21 finder;
    std::vector<UnsettledWorth> accounts;

    // Fails when a worth does not fit its 2-byte length.
    [[nodiscard]] core::sys::Error SerializeTo(core::sys::Bytes& out) const;
    // The position behind the record, or an error when the buffer ends inside it.
    [[nodiscard]] core::sys::Result<uint32_t> Parse(core::sys::ByteView buf, uint32_t seek);

    friend bool operator==(const UnsettledFind&, const UnsettledFind&) = default;
};

// The stored list: a 4-byte count, then the finds.
[[nodiscard]] core::sys::Result<core::sys::Bytes> SerializeUnsettledFinds(
    const std::vector<UnsettledFind>& finds);
// Fails on a list that ends early or has bytes behind its last find.
[[nodiscard]] core::sys::Result<std::vector<UnsettledFind>> ParseUnsettledFinds(core::sys::ByteView buf);

}  // namespace tevrin::miner::minerpool
