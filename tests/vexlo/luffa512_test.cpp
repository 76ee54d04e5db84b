#include "vexlo/hashes/luffa512.hpp"

#include <gtest/gtest.h>

#include "support/hash512_fixture.hpp"

namespace tevrin::vexlo {
namespace {

constexpr int kIndex = 6;  // in the selector table

TEST(Luffa512, MatchesEveryVector) {
    Luffa512 hasher;
    testing::ExpectSharedVectors(kIndex, Luffa512Digest, hasher);
}

// Streaming in chunks gives the one-shot digest, on a 32-byte message (the one-shot's fast path) and on
// a 200-byte one. The chunk sizes repeat over the message; a 0 is an empty update. One object serves every
// row, restarted with Init().
TEST(Luffa512, AnySplitGivesTheOneShotDigest) {
    const size_t block = Luffa512::kBlockSize;
    const std::vector<std::vector<size_t>> splits = {
        {1}, {block - 1}, {block}, {block + 1}, {0, 3, block}, {2 * block + 5}, {1000},
    };
    Luffa512 hasher;
    for (const size_t size : {size_t{32}, size_t{200}})
        testing::ExpectAnySplit(hasher, Luffa512Digest, testing::Counting(size, static_cast<uint8_t>(size)),
                                splits);
}

}  // namespace
}  // namespace tevrin::vexlo
