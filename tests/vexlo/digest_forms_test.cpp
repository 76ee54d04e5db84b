// Every processor-specific form of the digests, not only the one the selector chooses: on a processor with
// AVX-512 the AVX2 and SSE4.1 forms would otherwise never run here. Each form this processor can run is
// compared with its portable digest on every length 0..300 and on random messages.
#include "vexlo/hashes/digest_forms.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "core/sys/bytes.hpp"
#include "vexlo/selector.hpp"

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

// The getters take the first form of a digest that the processor runs, so the wider sets come first; and a
// form is chosen only through its digest's getter in the selector table.
TEST(DigestForms, EachDigestsFormsComeWidestFirstBehindAGetter) {
    const std::span<const DigestForm> forms = BuiltDigestForms();
    for (size_t i = 0; i < forms.size(); ++i) {
        if (i > 0 && forms[i - 1].portable == forms[i].portable) {
            EXPECT_GT(forms[i - 1].set, forms[i].set)
                << forms[i].name << ": " << InstructionSetName(forms[i - 1].set) << " before "
                << InstructionSetName(forms[i].set);
        }
        const auto entry =
            std::find_if(kSelectorTable.begin(), kSelectorTable.end(),
                         [&](const SelectorEntry& e) { return e.digest == forms[i].portable; });
        ASSERT_NE(entry, kSelectorTable.end()) << forms[i].name;
        EXPECT_STREQ(entry->name, forms[i].name);
        EXPECT_NE(entry->fast, nullptr) << forms[i].name;
    }
}

}  // namespace
}  // namespace tevrin::vexlo
