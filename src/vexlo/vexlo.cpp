#include "vexlo/vexlo.hpp"

#include <algorithm>
#include <cstring>

#include "vexlo/hashes/digest512.hpp"
#include "vexlo/hashes/rhash512.hpp"
#include "vexlo/hashes/sha3_256.hpp"
#include "vexlo/hashes/sha3_256_x8.hpp"
#include "vexlo/selector.hpp"

namespace tevrin::vexlo {
namespace {

constexpr uint64_t kHeightsPerRound = 50000;  // blocks
constexpr uint32_t kStopPollInterval = 5000;  // nonces between two looks at the stop flag
constexpr size_t kNonceSize = 4;              // bytes

static_assert(kNonceOffset + kNonceSize <= kBlockStuffSize);

void WriteNonce(uint32_t nonce, uint8_t* out) {
    for (size_t i = 0; i < kNonceSize; ++i) out[i] = static_cast<uint8_t>(nonce >> (8 * i));
}

// Big-endian comparison of two 32-byte numbers.
bool Less(const uint8_t* a, const uint8_t* b) { return std::memcmp(a, b, kHashSize) < 0; }

}  // namespace

// Two 64-byte areas in turn: each round reads the first half of one and writes the whole other, so no
// digest ever writes over its own input.
void CoreWith(const DigestTable& digests, int rounds, const uint8_t* input, uint8_t* output) {
    uint8_t areas[2][kDigest512Size];
    std::memcpy(areas[0], input, kHashSize);
    int current = 0;
    for (int round = 0; round < rounds; ++round) {
        const uint8_t* value = areas[current];
        digests[SelectorIndex(value)](value, kHashSize, areas[current ^ 1]);
        current ^= 1;
    }
    std::memcpy(output, areas[current], kHashSize);
}

void vexlo_hash(int rounds, const uint8_t* input, uint8_t* output) {
    CoreWith(ActiveDigests(), rounds, input, output);
}

Hash32 HashVEXLO(int rounds, std::span<const uint8_t, kHashSize> input) {
    Hash32 out;
    CoreWith(ActiveDigests(), rounds, input.data(), out.data());
    return out;
}

int BlockRounds(uint64_t height) {
    return static_cast<int>(std::min<uint64_t>(height / kHeightsPerRound + 1, kMaxRounds));
}

Hash32 CalculateBlockHash(uint64_t height, std::span<const uint8_t, kBlockStuffSize> stuff) {
    uint8_t sha3[kSha3_256Size];
    Sha3_256Digest(stuff.data(), stuff.size(), sha3);
    Hash32 out;
    CoreWith(ActiveDigests(), BlockRounds(height), sha3, out.data());
    return out;
}

NonceSearchResult MinerNonceHashVEXLO(uint64_t height, bool power_hash, const std::atomic<uint8_t>& stop,
                                      uint32_t first, uint32_t end,
                                      std::span<const uint8_t, kHashSize> target,
                                      std::span<const uint8_t, kBlockStuffSize> stuff) {
    const int rounds = BlockRounds(height);
    const DigestTable& digests = ActiveDigests();
    PrepareRhashContexts();
    uint8_t buffer[kBlockStuffSize];
    std::memcpy(buffer, stuff.data(), kBlockStuffSize);
    uint8_t sha3[kSha3_256Size];
    Hash32 hash{};  // of the last nonce tried; zero while none was
    // Power-hash mode reports the best hash seen; one that no hash can beat marks "none yet".
    Hash32 best;
    best.fill(0xff);
    uint32_t best_nonce = first;

    NonceSearchResult result;
    auto finish = [&](StopKind kind, uint32_t nonce) {
        result.stop_kind = kind;
        result.success = kind == StopKind::kFound;
        WriteNonce(power_hash ? best_nonce : nonce, result.nonce.data());
        result.hash = power_hash ? best : hash;
        return result;
    };

    // Where the processor allows, the SHA3-256 of kSha3_256Ways nonces is computed at once, ahead of
    // the nonces' turns; each nonce is still tried in order, so the results are the same.
    const bool batched = Sha3_256X8Available();
    Sha3_256PaddedBlock padded[kSha3_256Ways];
    uint8_t batch[kSha3_256Ways][kSha3_256Size];
    if (batched) {
        for (auto& block : padded) Sha3_256Pad(buffer, kBlockStuffSize, block);
    }
    for (uint32_t n = first; n < end; ++n) {
        if (n % kStopPollInterval == 0 && stop.load(std::memory_order_relaxed) != 0)
            return finish(StopKind::kStopped, n);
        const uint8_t* value = sha3;
        if (batched) {
            const size_t slot = (n - first) % kSha3_256Ways;
            if (slot == 0) {
                const uint32_t left = end - n;
                for (uint32_t k = 0; k < kSha3_256Ways; ++k)  // past `end` the last nonce is repeated
                    WriteNonce(n + std::min(k, left - 1), padded[k] + kNonceOffset);
                Sha3_256X8Avx512(padded, batch);
            }
            value = batch[slot];
        } else {
            WriteNonce(n, buffer + kNonceOffset);
            Sha3_256Digest(buffer, kBlockStuffSize, sha3);
        }
        CoreWith(digests, rounds, value, hash.data());
        if (power_hash) {
            if (!Less(hash.data(), best.data())) continue;
            best = hash;
            best_nonce = n;
        }
        if (Less(hash.data(), target.data())) return finish(StopKind::kFound, n);
    }
    return finish(StopKind::kExhausted, end);
}

}  // namespace tevrin::vexlo
