// Reader of the 512-bit hash vector file shared by the vexlo tests.
// The path comes from TEVRIN_HASH_VECTORS when set, else ../shared/vectors/hash512.txt beside the checkout.
#pragma once

#include <string>
#include <vector>

#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"

namespace tevrin::testing {

struct DigestVector {
    int index;          // selector index 0..15
    std::string name;   // e.g. "BLAKE-512"
    core::sys::Bytes message;
    core::sys::Bytes digest;  // 64 bytes
    int line;
};

struct CoreVector {
    int rounds;
    core::sys::Bytes input;   // 32 bytes
    core::sys::Bytes output;  // 32 bytes
    int line;
};

struct BlockVector {
    uint64_t height;
    core::sys::Bytes stuff;  // 89 bytes: head and meta
    core::sys::Bytes hash;   // 32 bytes
    int line;
};

struct HashVectors {
    std::string path;
    std::vector<DigestVector> digests;
    std::vector<CoreVector> cores;
    std::vector<BlockVector> blocks;
};

// Fails when the file cannot be read or a line does not follow the format.
core::sys::Result<HashVectors> LoadHashVectors();

}  // namespace tevrin::testing
