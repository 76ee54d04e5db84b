// The buffering that a block digest's Update shares with all the others: bytes wait in the digest's
// own buffer until a block is full, and whole blocks of the input go to the compression without a copy.
// Used inside the digests' Update, on the caller's thread; allocates nothing.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tevrin::vexlo {

// Feeds `size` bytes at `data` through `buffer` (holding `buffered` bytes) to compress(block) once per
// full block; on return `buffered` bytes of the message wait in `buffer`, fewer than a block.
template <size_t kBlockSize, typename Compress>
inline void FeedBlocks(uint8_t (&buffer)[kBlockSize], size_t& buffered, const uint8_t* data, size_t size,
                       Compress&& compress) {
    if (size == 0) return;
    if (buffered > 0) {
        const size_t take = std::min(size, kBlockSize - buffered);
        std::memcpy(buffer + buffered, data, take);
        buffered += take;
        data += take;
        size -= take;
        if (buffered < kBlockSize) return;
        compress(static_cast<const uint8_t*>(buffer));
        buffered = 0;
    }
    for (; size >= kBlockSize; data += kBlockSize, size -= kBlockSize) compress(data);
    std::memcpy(buffer, data, size);
    buffered = size;
}

}  // namespace tevrin::vexlo
