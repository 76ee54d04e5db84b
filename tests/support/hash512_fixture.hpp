// Checks shared by the tests of the sixteen 512-bit digests: counting messages, one-shot and streamed
// digests as hexadecimal text, the loop over the shared vector file, padding tables and split checks.
// Used from the test thread only.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/sys/bytes.hpp"
#include "vexlo/hashes/digest512.hpp"

namespace tevrin::testing {

using vexlo::Digest512Fn;

// `n` bytes counting up from `first`, modulo 256.
core::sys::Bytes Counting(size_t n, uint8_t first = 0);

std::string OneShotHex(Digest512Fn digest, core::sys::ByteView message);

// Pieces as "3,5" for failure messages.
std::string PiecesText(const std::vector<size_t>& pieces);

// Restarts `hasher` and feeds it the message in pieces of the given sizes, repeated until the message
// ends; a 0 is an empty update.
template <typename Hasher>
std::string StreamedHex(Hasher& hasher, core::sys::ByteView message, const std::vector<size_t>& pieces) {
    hasher.Init();
    if (std::all_of(pieces.begin(), pieces.end(), [](size_t p) { return p == 0; }) && !message.empty()) {
        ADD_FAILURE() << "pieces " << PiecesText(pieces) << " never reach the end of the message";
        return {};
    }
    for (size_t at = 0, i = 0; at < message.size(); ++i) {
        const size_t take = std::min(pieces[i % pieces.size()], message.size() - at);
        hasher.Update(message.data() + at, take);
        at += take;
    }
    uint8_t digest[vexlo::kDigest512Size];
    hasher.Final(digest);
    return core::sys::ToHex(digest);
}

// Every digest line of the shared vector file for the selector index: one-shot, and through `streamed`
// when given. Fails when the file cannot be read or holds no line for the index.
void ExpectSharedVectors(int index, Digest512Fn digest,
                         const std::function<std::string(core::sys::ByteView)>& streamed = {});

// The same, streaming each message in one piece through `hasher` (reused from line to line): on the
// 32-byte lines the one-shot call may take a fast path of its own, so both paths are checked.
template <typename Hasher>
void ExpectSharedVectors(int index, Digest512Fn digest, Hasher& hasher) {
    ExpectSharedVectors(index, digest, [&hasher](core::sys::ByteView message) {
        return StreamedHex(hasher, message, {message.size()});
    });
}

struct CountingCase {
    size_t length;       // bytes of Counting(length)
    const char* digest;  // hexadecimal
};

// One-shot digests of counting messages, e.g. at the lengths where the padding changes shape.
void ExpectCountingDigests(Digest512Fn digest, const std::vector<CountingCase>& cases);

// Each split of the message, streamed through the one reused `hasher`, gives the one-shot digest.
template <typename Hasher>
void ExpectAnySplit(Hasher& hasher, Digest512Fn digest, const core::sys::Bytes& message,
                    const std::vector<std::vector<size_t>>& splits) {
    const std::string want = OneShotHex(digest, message);
    for (const auto& pieces : splits) {
        EXPECT_EQ(StreamedHex(hasher, message, pieces), want)
            << message.size() << " bytes in pieces of " << PiecesText(pieces);
    }
}

// Streaming in chunks gives the one-shot digest, on a 32-byte message (where the one-shot may take a
// fast path) and on a 200-byte one: chunks of one byte, around a block, an empty update among them, over
// two blocks and over the whole message. One object serves every row, restarted with Init().
template <typename Hasher>
void ExpectChunksGiveTheOneShotDigest(Digest512Fn digest) {
    const size_t block = Hasher::kBlockSize;
    const std::vector<std::vector<size_t>> splits = {
        {1}, {block - 1}, {block}, {block + 1}, {0, 3, block}, {2 * block + 5}, {1000},
    };
    Hasher hasher;
    for (const size_t size : {size_t{32}, size_t{200}})
        ExpectAnySplit(hasher, digest, Counting(size, static_cast<uint8_t>(size)), splits);
}

}  // namespace tevrin::testing
