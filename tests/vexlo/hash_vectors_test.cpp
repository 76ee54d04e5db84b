// The shared vector file through the public entry points: every digest line through the selector
// table's active forms (so its order is checked as well), every core line, every block line. The tests
// run twice: as built, and with the portable variable set so that every digest takes its portable code.
#include "support/hash_vectors.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/sys/bytes.hpp"
#include "vexlo/hashes/cpu_features.hpp"
#include "vexlo/hashes/digest512.hpp"
#include "vexlo/selector.hpp"
#include "vexlo/vexlo.hpp"

namespace tevrin::vexlo {
namespace {

using core::sys::ToHex;

// Read once for the three tests; a file that could not be read fails each of them.
const core::sys::Result<testing::HashVectors>& Loaded() {
    // A function-local static is initialised on the first call, so whichever test runs first does
    // the loading, and the reference stays valid for the others.
    static const core::sys::Result<testing::HashVectors> vectors = testing::LoadHashVectors();
    return vectors;
}

TEST(Vexlo, hash_vectors_digests) {
    const auto& loaded = Loaded();
    ASSERT_TRUE(loaded.ok()) << loaded.error().text();
    const testing::HashVectors& vectors = *loaded;
    int seen[kSelectorSize] = {};
    for (const auto& v : vectors.digests) {
        const SelectorEntry& entry = kSelectorTable[v.index];
        uint8_t digest[kDigest512Size];
        ActiveDigests()[v.index](v.message.data(), v.message.size(), digest);
        EXPECT_EQ(ToHex(digest), ToHex(v.digest))
            << v.name << " (table entry " << v.index << ": " << entry.name << ") at line " << v.line;
        ++seen[v.index];
    }
    for (size_t i = 0; i < kSelectorSize; ++i)
        EXPECT_GT(seen[i], 0) << "no digest line for " << kSelectorTable[i].name << " in " << vectors.path;
}

TEST(Vexlo, hash_vectors_core) {
    const auto& loaded = Loaded();
    ASSERT_TRUE(loaded.ok()) << loaded.error().text();
    const testing::HashVectors& vectors = *loaded;
    // An empty list would skip the loop and let the test pass with nothing checked.
    ASSERT_FALSE(vectors.cores.empty()) << "no core line in " << vectors.path;
    for (const auto& v : vectors.cores) {
        const std::span<const uint8_t, kHashSize> input(v.input.data(), kHashSize);
        // Names the algorithm that the input selects for the first round. It serves only the
        // failure message, as a hint to which hash to look at first.
        const std::string first = kSelectorTable[SelectorIndex(v.input.data())].name;
        EXPECT_EQ(ToHex(HashVEXLO(v.rounds, input)), ToHex(v.output))
            << v.rounds << " rounds, first round " << first << ", at line " << v.line;
        uint8_t out[kHashSize];
        // The same vector again through the pointer interface, which writes into the caller's
        // buffer, so both entry points must agree with the file.
        vexlo_hash(v.rounds, v.input.data(), out);
        EXPECT_EQ(ToHex(out), ToHex(v.output)) << "vexlo_hash at line " << v.line;
    }
}

TEST(Vexlo, hash_vectors_blocks) {
    const auto& loaded = Loaded();
    ASSERT_TRUE(loaded.ok()) << loaded.error().text();
    const testing::HashVectors& vectors = *loaded;
    ASSERT_FALSE(vectors.blocks.empty()) << "no block line in " << vectors.path;
    for (const auto& v : vectors.blocks) {
        const std::span<const uint8_t, kBlockStuffSize> stuff(v.stuff.data(), kBlockStuffSize);
        // The hash call is given the height and no round count, so a wrong choice of rounds for a
        // height shows up here as a wrong hash; the message prints the count to help tell the two
        // apart.
        EXPECT_EQ(ToHex(CalculateBlockHash(v.height, stuff)), ToHex(v.hash))
            << "height " << v.height << " (" << BlockRounds(v.height) << " rounds) at line " << v.line;
    }
}

// The forms in use are the ones the variable and the processor call for: all portable when the variable
// is set, else the fast form wherever this processor has one.
TEST(Vexlo, hash_vectors_paths) {
    for (size_t i = 0; i < kSelectorSize; ++i) {
        const SelectorEntry& entry = kSelectorTable[i];
        const Digest512Fn fast = entry.fast != nullptr ? entry.fast() : nullptr;
        const Digest512Fn expected = FastPathsAllowed() && fast != nullptr ? fast : entry.digest;
        EXPECT_EQ(ActiveDigests()[i], expected) << entry.name;
    }
}

}  // namespace
}  // namespace tevrin::vexlo
