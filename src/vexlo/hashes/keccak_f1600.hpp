// Keccak-f[1600], the permutation under Keccak-512 of the vexlo core and SHA3-256 of the block hash,
// and the sponge that both build over it. Sponges are built on the caller's stack; an instance belongs
// to one thread at a time, and separate instances may run on any number of threads at once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "vexlo/hashes/bytes_order.hpp"

namespace tevrin::vexlo {

// 25 lanes, lane x + 5y; state byte k is byte k mod 8 (little-endian) of lane k / 8.
using KeccakState = std::array<uint64_t, 25>;

// The 24-round permutation, in place.
void KeccakF1600(KeccakState& state);

// Byte-oriented sponge with pad10*1 padding after the given first pad byte.
// kRate: bytes absorbed per permutation; kDigest: bytes squeezed, at most one rate.
template <size_t kRate, uint8_t kPadByte, size_t kDigest>
class KeccakSponge {
    static_assert(kRate % 8 == 0 && kRate < 200 && kDigest <= kRate && kDigest % 8 == 0);

public:
    static constexpr size_t kBlockSize = kRate;     // bytes
    static constexpr size_t kDigestSize = kDigest;  // bytes

    KeccakSponge() { Init(); }

    // (Re)starts a digest.
    void Init() {
        state_.fill(0);
        position_ = 0;
    }

    // Any split of the message gives the same digest.
    void Update(const uint8_t* data, size_t size) {
        // Bytes up to the next lane boundary, then whole lanes, then the rest.
        for (; size > 0 && position_ % 8 != 0; --size) AbsorbByte(*data++);
        for (; size >= 8; size -= 8, data += 8) {
            state_[position_ / 8] ^= LoadLe64(data);
            Advance(8);
        }
        for (; size > 0; --size) AbsorbByte(*data++);
    }

    // Writes kDigest bytes; Init() before reuse.
    void Final(uint8_t* digest) {
        XorByte(position_, kPadByte);
        XorByte(kRate - 1, 0x80);
        KeccakF1600(state_);
        Squeeze(state_, digest);
    }

    // Digest of a message of exactly kLanes lanes (8 * kLanes bytes, shorter than a block): one
    // permutation of the lanes, the pad byte right behind them and the closing 0x80.
    template <size_t kLanes>
    static void DigestLanes(const uint8_t* data, uint8_t* digest) {
        static_assert(8 * kLanes < kRate);
        KeccakState state{};
        for (size_t i = 0; i < kLanes; ++i) state[i] = LoadLe64(data + 8 * i);
        state[kLanes] = kPadByte;
        state[kRate / 8 - 1] ^= uint64_t{0x80} << 56;
        KeccakF1600(state);
        Squeeze(state, digest);
    }

private:
    static void Squeeze(const KeccakState& state, uint8_t* digest) {
        for (size_t k = 0; k < kDigest / 8; ++k) StoreLe64(digest + 8 * k, state[k]);
    }

    void XorByte(size_t k, uint8_t byte) { state_[k / 8] ^= uint64_t{byte} << (8 * (k % 8)); }

    void AbsorbByte(uint8_t byte) {
        XorByte(position_, byte);
        Advance(1);
    }

    // Moves on by `bytes` absorbed bytes, permuting when the block is full.
    void Advance(size_t bytes) {
        position_ += bytes;
        if (position_ == kRate) {
            KeccakF1600(state_);
            position_ = 0;
        }
    }

    KeccakState state_;
    size_t position_;  // bytes absorbed into the current block
};

}  // namespace tevrin::vexlo
