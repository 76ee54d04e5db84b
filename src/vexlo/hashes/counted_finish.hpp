// The finish that the digests whose compression is keyed with the count of message bits share (ECHO-512
// and SHAvite-3-512): the pad byte behind the message, zeros, and a trailer of the digest size and the bit
// count, with a block of its own when the message reaches into the trailer. Used inside the digests'
// Final and one-shot digest, on the caller's thread; allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace tevrin::vexlo {

// Pads the `buffered` message bytes in `block` and compresses the last block or two. A block that
// carries no message bits is keyed with `no_bits`, the others with `bits`, the count of the whole
// message. compress(block, count, is_last) gets is_last as a std::bool_constant; trailer(block, bits)
// writes the trailer, which begins at byte kTrailerAt.
template <size_t kTrailerAt, size_t kBlockSize, typename Counter, typename Compress, typename Trailer>
inline void FinishCounted(uint8_t (&block)[kBlockSize], size_t buffered, const Counter& bits,
                          const Counter& no_bits, Compress&& compress, Trailer&& trailer) {
    const Counter& last = buffered > 0 ? bits : no_bits;
    block[buffered] = 0x80;
    std::memset(block + buffered + 1, 0, kBlockSize - buffered - 1);
    if (buffered >= kTrailerAt) {
        compress(static_cast<const uint8_t*>(block), last, std::false_type{});
        std::memset(block, 0, kBlockSize);
        trailer(block, bits);
        compress(static_cast<const uint8_t*>(block), no_bits, std::true_type{});
    } else {
        trailer(block, bits);
        compress(static_cast<const uint8_t*>(block), last, std::true_type{});
    }
}

}  // namespace tevrin::vexlo
