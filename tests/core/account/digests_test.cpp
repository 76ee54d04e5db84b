/*
 * Checks Sha256 and Ripemd160 against known digests, compared as hex text. The same routine runs
 * once on the test's own thread and then on four threads at the same time, so hashing state
 * wrongly shared between calls or threads would surface as a mismatch.
 */
#include "core/account/digests.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "support/hex.hpp"

namespace tevrin::core::account {
namespace {

struct DigestCase {
    std::string message;
    std::string sha256;
    std::string ripemd160;
};

const std::vector<DigestCase> kCases = {
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
     "9c1185a5c5e9fc54612808977ee8f548b2258d31"},
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
     "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1",
     "12a053384a9c0c88e405a06c27dcf49ada62eb2b"},
    {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0",
     "52783243c1697bdbe16d37f97f68f08325dc1528"},
};

// Runs the vectors twice in a row, so a context that is not reset between messages shows.
void CheckVectors() {
    for (int round = 0; round < 2; ++round) {
        for (const auto& c : kCases) {
            // Only the first 20 characters go into the trace; the last vector is a million bytes
            // long.
            SCOPED_TRACE(c.message.substr(0, 20));
            EXPECT_EQ(sys::ToHex(Sha256(sys::AsBytes(c.message))), c.sha256);
            EXPECT_EQ(sys::ToHex(Ripemd160(sys::AsBytes(c.message))), c.ripemd160);
        }
    }
}

TEST(Digests, KnownVectors) { CheckVectors(); }

TEST(Digests, KnownVectorsOnOtherThreads) {
    std::vector<std::thread> threads;
    // The threads overlap on purpose, and destroying a std::thread that is still joinable ends the
    // process, hence the joins.
    for (int i = 0; i < 4; ++i) threads.emplace_back(CheckVectors);
    for (auto& t : threads) t.join();
}

}  // namespace
}  // namespace tevrin::core::account
