// Every processor-specific form of the word-parallel digests, not only the one the selector chooses: on a
// processor with AVX-512 the AVX2 and SSE4.1 forms would otherwise never run here. Each form this
// processor can run is compared with its portable digest on every length 0..300 and on random messages.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "core/sys/bytes.hpp"
#include "vexlo/hashes/cpu_features.hpp"
#include "vexlo/hashes/cubehash512.hpp"
#include "vexlo/hashes/cubehash512_shared.hpp"
#include "vexlo/hashes/hamsi512.hpp"
#include "vexlo/hashes/hamsi512_shared.hpp"
#include "vexlo/hashes/jh512.hpp"
#include "vexlo/hashes/jh512_shared.hpp"
#include "vexlo/hashes/luffa512.hpp"
#include "vexlo/hashes/luffa512_shared.hpp"
#include "vexlo/hashes/simd512.hpp"
#include "vexlo/hashes/simd512_shared.hpp"

namespace tevrin::vexlo {
namespace {

constexpr size_t kMaxMessage = 300;  // bytes
constexpr int kMessagesPerForm = 2000;

struct Form {
    const char* name;
    Digest512Fn portable;
    Digest512Fn form;
    bool runs;  // this processor has what the form needs
};

std::vector<Form> Forms() {
#if !defined(__x86_64__)
    return {};  // the processor-specific forms are built for x86-64 only
#else
    const CpuFeatures& cpu = HostCpu();
    const bool avx512 = cpu.avx512 && cpu.avx2;  // as the getters require
    return {
        {"JH-512 SSE4.1", Jh512Digest, Jh512DigestSse41, cpu.sse41},
        {"JH-512 AVX-512", Jh512Digest, Jh512DigestAvx512, avx512},
        {"Luffa-512 AVX2", Luffa512Digest, Luffa512DigestAvx2, cpu.avx2},
        {"Luffa-512 AVX-512", Luffa512Digest, Luffa512DigestAvx512, avx512},
        {"CubeHash-512 AVX2", CubeHash512Digest, CubeHash512DigestAvx2, cpu.avx2},
        {"CubeHash-512 AVX-512", CubeHash512Digest, CubeHash512DigestAvx512, avx512},
        {"SIMD-512 AVX2", Simd512Digest, Simd512DigestAvx2, cpu.avx2},
        {"SIMD-512 AVX-512", Simd512Digest, Simd512DigestAvx512, avx512},
        {"Hamsi-512 AVX2", Hamsi512Digest, Hamsi512DigestAvx2, cpu.avx2},
        {"Hamsi-512 AVX-512", Hamsi512Digest, Hamsi512DigestAvx512, avx512},
    };
#endif
}

TEST(DigestForms, EveryFormThisProcessorRunsEqualsThePortableDigest) {
    std::mt19937_64 random(20270102);
    for (const Form& f : Forms()) {
        if (!f.runs) {
            std::printf("%s: not on this processor\n", f.name);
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
                << f.name << " on " << size << " bytes: " << core::sys::ToHex({message.data(), size});
        }
    }
}

}  // namespace
}  // namespace tevrin::vexlo
