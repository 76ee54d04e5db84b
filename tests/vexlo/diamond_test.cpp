#include "vexlo/diamond.hpp"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/sys/bytes.hpp"
#include "vexlo/hashes/sha3_256.hpp"

namespace tevrin::vexlo {
namespace {

using core::sys::Bytes;
using core::sys::ToHex;

template <size_t N>
std::array<uint8_t, N> Filled(uint8_t seed) {
    std::array<uint8_t, N> bytes;
    for (size_t i = 0; i < N; ++i) bytes[i] = static_cast<uint8_t>(seed + 11 * i);
    return bytes;
}

Hash32 Sha3(const Bytes& data) {
    Hash32 out;
    Sha3_256Digest(data.data(), data.size(), out.data());
    return out;
}

TEST(Diamond, Rounds) {
    const std::vector<std::pair<uint32_t, int>> cases = {
        {0, 1}, {8191, 1}, {8192, 2}, {122879, 15}, {122880, 16}, {200000, 16}, {UINT32_MAX, 16},
    };
    for (const auto& [number, rounds] : cases) EXPECT_EQ(DiamondRounds(number), rounds) << number;
}

// previous hash | nonce | address, and the custom message only above number 20000.
TEST(Diamond, AttemptStuff) {
    const auto prev = Filled<kHashSize>(1);
    const auto nonce = Filled<kDiamondNonceSize>(2);
    const auto address = Filled<kDiamondAddressSize>(3);
    const auto message = Filled<kDiamondMessageSize>(4);
    Bytes base(prev.begin(), prev.end());
    base.insert(base.end(), nonce.begin(), nonce.end());
    base.insert(base.end(), address.begin(), address.end());
    Bytes with_message = base;
    with_message.insert(with_message.end(), message.begin(), message.end());
    ASSERT_EQ(base.size(), 61u);
    ASSERT_EQ(with_message.size(), 93u);

    struct Case {
        uint32_t number;
        const Bytes& stuff;
    };
    for (const Case& c : {Case{20000, base}, Case{20001, with_message}, Case{130000, with_message}}) {
        const DiamondAttempt a = Diamond(c.number, prev, nonce, address, message);
        EXPECT_EQ(ToHex(a.sha3), ToHex(Sha3(c.stuff))) << c.number;
        EXPECT_EQ(ToHex(a.hash), ToHex(HashVEXLO(DiamondRounds(c.number), a.sha3))) << c.number;
        EXPECT_EQ(a.result, diamond_hash(a.hash)) << c.number;
    }
    // Up to 20000 the message is not read at all.
    EXPECT_EQ(Diamond(20000, prev, nonce, address, {}).result,
              Diamond(20000, prev, nonce, address, message).result);
    // A short message above 20000 stands for itself padded with zeros, never for bytes beyond it.
    std::array<uint8_t, kDiamondMessageSize> padded{};
    padded[0] = message[0];
    EXPECT_EQ(ToHex(Diamond(20001, prev, nonce, address, std::span(message).first(1)).sha3),
              ToHex(Diamond(20001, prev, nonce, address, padded).sha3));
}

// Every pair of hash bytes gives one character; the chaining value restarts at 13 after a "0".
TEST(Diamond, ResultDerivation) {
    struct Case {
        std::vector<uint8_t> pairs;  // the hash's first bytes, the rest zero
        std::string result;
    };
    const std::string zeros(16, '0');
    const std::vector<Case> cases = {
        {{}, zeros},
        // 13*1*1 = 13 "B" again and again.
        {std::vector<uint8_t>(32, 1), std::string(16, 'B')},
        // 13*2 = 26 = 9 "V", 9*2 = 18 = 1 "W", then 2 "T", 4 "U", 8 "X", 16 "N", 32 = 15 "Z", 30 = 13 "B".
        {{1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2}, "VWTUXNZB" + std::string(8, '0')},
        // A zero byte gives "0" and resets c: the next pair starts from 13 again, not from 0.
        {{0, 9, 1, 1}, "0B" + std::string(14, '0')},
        // Multiples of 17 give "0" whatever the other byte; then c = 13.
        {{17, 200, 34, 1, 255, 255, 1, 1}, "000B" + std::string(12, '0')},
        // 13*254*253 = 13*16*15 mod 17 = 9 "V"; then 9*16*15 mod 17 = 1 "W": no 8-bit overflow.
        {{254, 253, 254, 253}, "VW" + std::string(14, '0')},
    };
    for (const auto& c : cases) {
        Hash32 hash{};
        std::copy(c.pairs.begin(), c.pairs.end(), hash.begin());
        EXPECT_EQ(diamond_hash(hash), c.result) << ToHex(hash);
    }
}

TEST(Diamond, NameChecks) {
    struct Case {
        std::string text;
        bool is_name;
    };
    const std::vector<Case> names = {
        {"WTYUIA", true},
        {"NZSBKE", true},
        {"MVXHAI", true},
        {"WTYUI", false},
        {"WTYUIAH", false},
        {"WTYUIO", false},
        {"WTYUI0", false},
        {"wtyuia", false},
        {"", false},
        {"WTYU\xc3\x89", false},
        {std::string("WTYUI\0", 6), false},
    };
    for (const auto& c : names) EXPECT_EQ(IsDiamondValueString(c.text), c.is_name) << c.text;

    struct Result {
        std::string text;
        std::string name;  // empty: names no diamond
    };
    const std::vector<Result> results = {
        {"0000000000WTYUIA", "WTYUIA"}, {"000000000WTYUIAH", ""}, {"0000000000WTYUI0", ""},
        {"00000000000WTYUIA", ""},      {"0000000000WTYUI", ""},  {"000000000000000", ""},
        {"0000000000000000", ""},       {"W000000000WTYUIA", ""}, {"0000000000wtyuia", ""},
    };
    for (const auto& c : results) {
        const auto [name, ok] = IsDiamondHashResultString(c.text);
        EXPECT_EQ(ok, !c.name.empty()) << c.text;
        EXPECT_EQ(name, c.name) << c.text;
    }
}

TEST(Diamond, DifficultyBoundaries) {
    struct Case {
        uint32_t number;
        std::vector<uint8_t> sha3;  // first bytes, the rest zero
        std::vector<uint8_t> hash;  // first bytes, the rest zero
        bool meets;
    };
    std::vector<uint8_t> all_ff(32, 0xff);
    // Each of the 32 SHA3 bytes just below its threshold 128 + 4i.
    std::vector<uint8_t> sha3_limits;
    for (int i = 0; i < 32; ++i) sha3_limits.push_back(static_cast<uint8_t>(127 + 4 * i));
    std::vector<uint8_t> last_over = sha3_limits;
    last_over[31] = 252;
    const std::vector<Case> cases = {
        {1, all_ff, all_ff, true},
        {41999, all_ff, {}, true},  // no SHA3 condition below 42000
        {3276, {}, all_ff, true},   // no vexlo condition below 3277
        {3277, {}, {255}, false},   // z = 1
        {3277, {}, {254}, true},
        {42000, {127}, {243}, true},  // k = 1, z = 12
        {42000, {128}, {0}, false},
        {42000, {0}, {244}, false},
        {84000, {127, 131}, {0}, true},  // k = 2
        {84000, {127, 132}, {0}, false},
        {838912, {}, {0, 254}, true},  // z = 256
        {838912, {}, {0, 255}, false},
        {838912, {}, {1, 0}, false},
        {838911, {}, {0, 255}, true},  // z = 255: one zero byte, then anything
        {838911, {}, {1}, false},
        // k stops at 32: every byte is checked and none beyond.
        {1680000, sha3_limits, {0, 0, 253}, true},  // z = 512 = 2 * 255 + 2
        {1680000, last_over, {0, 0, 253}, false},
        {1680000, sha3_limits, {0, 0, 254}, false},
        // z = 31 * 255: 31 zero bytes, the last byte free; z = 32 * 255 runs past the hash.
        {25904685, {}, {}, true},
        {25904685 + 3277 * 255, {}, {}, false},
        {UINT32_MAX, {}, {}, false},
    };
    for (const auto& c : cases) {
        Hash32 sha3{}, hash{};
        std::copy(c.sha3.begin(), c.sha3.end(), sha3.begin());
        std::copy(c.hash.begin(), c.hash.end(), hash.begin());
        EXPECT_EQ(CheckDiamondDifficulty(c.number, sha3, hash), c.meets)
            << "number " << c.number << " sha3 " << ToHex(sha3) << " hash " << ToHex(hash);
    }
}

class DiamondSearchTest : public ::testing::Test {
  protected:
    DiamondSearchResult Search(uint32_t first, uint32_t end) {
        return MinerTevrinDiamond(first, end, 1, stop_, prev_, address_, {});
    }
    static void ExpectNothing(const DiamondSearchResult& r) {
        EXPECT_EQ(r.nonce, (std::array<uint8_t, kDiamondNonceSize>{}));
        EXPECT_EQ(r.result, (std::array<char, kDiamondResultSize>{}));
    }

    std::atomic<uint8_t> stop_{0};
    const Hash32 prev_ = Filled<kHashSize>(9);
    const std::array<uint8_t, kDiamondAddressSize> address_ = Filled<kDiamondAddressSize>(7);
};

TEST_F(DiamondSearchTest, EmptyRangeEndsAtOnce) {
    ExpectNothing(Search(5, 5));
    ExpectNothing(Search(6, 5));
}

TEST_F(DiamondSearchTest, StopFlagEndsTheSearch) {
    stop_ = 1;
    ExpectNothing(Search(0, 100));

    // Set while the search runs, from another thread.
    stop_ = 0;
    std::thread stopper([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        stop_ = 1;
    });
    ExpectNothing(Search(0, 100));
    stopper.join();
}

}  // namespace
}  // namespace tevrin::vexlo
