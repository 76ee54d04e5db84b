// Every processor-specific form of the digests, not only the one the selector chooses: on a processor with
// AVX-512 the AVX2 and SSE4.1 forms would otherwise never run here. Each form this processor can run is
// compared with its portable digest on every length 0..300 and on random messages.
#include "vexlo/hashes/digest_forms.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "core/sys/bytes.hpp"

namespace tevrin::vexlo {
namespace {

constexpr size_t kMaxMessage = 300;  // bytes
constexpr int kMessagesPerForm = 2000;

TEST(DigestForms, EveryFormThisProcessorRunsEqualsThePortableDigest) {
    std::mt19937_64 random(20270102);
    for (const DigestForm& f : BuiltDigestForms()) {
        const char* set = InstructionSetName(f.set);
        if (!HostRuns(f.set)) {
            std::printf("%s %s: not on this processor\n", f.name, set);
            continue;
        }
        std::vector<uint8_t> message(kMaxMessage);
        for (int n = 0; n < kMessagesPerForm; ++n) {
            // Every length once in order, then random ones; the 32-byte core input often.
            const size_t size = n <= static_cast<int>(kMaxMessage) ? static_cast<size_t>(n)
                                : n % 3 == 0                       ? 32
                                                                   : random() % (kMaxMessage + 1);
            for (auto& byte : message) byte = static_cast<uint8_t>(random());
            uint8_t want[kDigest512Size];
            uint8_t got[kDigest512Size];
            std::memset(got, 0xa5, sizeof got);
            f.portable(message.data(), size, want);
            f.form(message.data(), size, got);
            ASSERT_EQ(core::sys::ToHex(got), core::sys::ToHex(want))
                << f.name << " " << set << " on " << size
                << " bytes: " << core::sys::ToHex({message.data(), size});
        }
    }
}

}  // namespace
}  // namespace tevrin::vexlo
