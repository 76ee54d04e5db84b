// Every digest's processor-specific code against its portable code: random messages of 0 to 300 bytes,
// one-shot, with the input left as it was. Digests without a fast path on this processor are listed, not
// checked.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "core/sys/bytes.hpp"
#include "vexlo/hashes/digest512.hpp"
#include "vexlo/selector.hpp"

namespace tevrin::vexlo {
namespace {

constexpr size_t kMaxMessage = 300;   // bytes
constexpr int kMessagesPerDigest = 3000;

TEST(FastPaths, EachFastDigestEqualsItsPortableDigest) {
    std::mt19937_64 random(20270101);
    for (const SelectorEntry& entry : kSelectorTable) {
        const Digest512Fn fast = entry.fast != nullptr ? entry.fast() : nullptr;
        if (fast == nullptr) {
            std::printf("%s: no fast path on this processor\n", entry.name);
            continue;
        }
        std::vector<uint8_t> message(kMaxMessage);
        for (int n = 0; n < kMessagesPerDigest; ++n) {
            // Every length once in order, then random ones; the 32-byte core input often.
            const size_t size = n <= static_cast<int>(kMaxMessage) ? static_cast<size_t>(n)
                                : n % 3 == 0                       ? 32
                                                                   : random() % (kMaxMessage + 1);
            for (auto& byte : message) byte = static_cast<uint8_t>(random());
            const std::vector<uint8_t> kept = message;
            uint8_t want[kDigest512Size];
            uint8_t got[kDigest512Size];
            std::memset(got, 0xa5, sizeof got);
            entry.digest(message.data(), size, want);
            fast(message.data(), size, got);
            ASSERT_EQ(core::sys::ToHex(got), core::sys::ToHex(want))
                << entry.name << " on " << size << " bytes: " << core::sys::ToHex({message.data(), size});
            ASSERT_EQ(message, kept) << entry.name << " wrote into its input";
        }
    }
}

}  // namespace
}  // namespace tevrin::vexlo
