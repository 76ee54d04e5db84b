/*
 * Computes and checks diamond attempts and searches for a nonce that succeeds. An attempt lays out
 * its input in one buffer, hashes it with SHA3-256, passes that digest through the vexlo hash and
 * maps the outcome to a 16-character text. A text that names a diamond is not enough: the
 * difficulty check looks at both the SHA3 digest and the vexlo hash, which is why an attempt
 * returns both. The search loop runs the same steps on local buffers and rewrites just the nonce
 * bytes between attempts, so its layout and step order must stay equal to those of a single
 * attempt.
 */
#include "vexlo/diamond.hpp"

#include <algorithm>
#include <cstring>

#include "vexlo/hashes/rhash512.hpp"
#include "vexlo/hashes/sha3_256.hpp"

namespace tevrin::vexlo {
namespace {

constexpr std::string_view kResultAlphabet = "0WTYUIAHXVMEKBSZN";        // index 0 is "0", 1..16 the letters
constexpr std::string_view kDiamondLetters = kResultAlphabet.substr(1);  // "0" is not a letter
constexpr char kZero = '0';
constexpr unsigned kResultStart = 13;  // the chaining value before the first character
constexpr size_t kResultZeros = kDiamondResultSize - kDiamondNameSize;  // leading "0" of a naming result

constexpr uint32_t kNumbersPerRound = 8192;      // diamonds
constexpr uint32_t kNumbersPerSha3Byte = 42000;  // diamonds per leading byte of the SHA3 test
constexpr uint32_t kSha3ThresholdBase = 128;     // threshold of the first byte; each next one is 4 higher
constexpr uint32_t kSha3ThresholdStep = 4;
constexpr uint32_t kNumbersPerHashStep = 3277;  // diamonds per unit of the vexlo hash test
constexpr uint32_t kByteRange = 255;

constexpr size_t kStuffPrevOffset = 0;
constexpr size_t kStuffNonceOffset = kStuffPrevOffset + kHashSize;
constexpr size_t kStuffAddressOffset = kStuffNonceOffset + kDiamondNonceSize;
constexpr size_t kStuffMessageOffset = kStuffAddressOffset + kDiamondAddressSize;
constexpr size_t kShortStuffSize = kStuffMessageOffset;                       // 61 bytes
constexpr size_t kLongStuffSize = kStuffMessageOffset + kDiamondMessageSize;  // 93 bytes
static_assert(kShortStuffSize == 61 && kLongStuffSize == 93);

constexpr size_t kCounterSize = 4;  // bytes of each nonce counter, least significant first
static_assert(2 * kCounterSize == kDiamondNonceSize);
constexpr uint32_t kLastInner = 4294967293;   // inner counter; 4294967294 is never tried
constexpr uint32_t kStopPollInterval = 1000;  // attempts between two looks at the stop flag

// The attempt's input in a fixed buffer; returns its length. A message shorter than 32 bytes is padded
// with zeros, a longer one cut, so that a bad caller cannot make it read past the message.
size_t BuildStuff(uint32_t number, const uint8_t* prev_block_hash, const uint8_t* nonce,
                  const uint8_t* address, std::span<const uint8_t> custom_message, uint8_t* stuff) {
    std::memcpy(stuff + kStuffPrevOffset, prev_block_hash, kHashSize);
    std::memcpy(stuff + kStuffNonceOffset, nonce, kDiamondNonceSize);
    std::memcpy(stuff + kStuffAddressOffset, address, kDiamondAddressSize);
    if (number < kDiamondMessageFromNumber) return kShortStuffSize;
    // The zero fill comes before the copy so that the tail of a short message stays zero: a 5-byte
    // message is followed by 27 zero bytes. The test for an empty message keeps a possibly null
    // data pointer away from memcpy.
    const size_t copied = std::min(custom_message.size(), kDiamondMessageSize);
    std::memset(stuff + kStuffMessageOffset, 0, kDiamondMessageSize);
    if (copied > 0) std::memcpy(stuff + kStuffMessageOffset, custom_message.data(), copied);
    return kLongStuffSize;
}

// Shifts make the byte order independent of the host: 0x01020304 is written as 04 03 02 01.
void WriteCounter(uint32_t value, uint8_t* out) {
    for (size_t i = 0; i < kCounterSize; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Each character takes two hash bytes and the previous index, modulo the 17 symbols. Starting at
// 13, bytes 1 and 2 give 13 * 1 * 2 = 26, and 26 % 17 = 9, which is "V"; 9 is then carried on. As
// 17 is prime and c is never a multiple of it, "0" appears exactly when one of the two bytes is a
// multiple of 17.
void ResultText(const uint8_t* hash, char* out) {
    unsigned c = kResultStart;
    for (size_t i = 0; i < kDiamondResultSize; ++i) {
        const unsigned p = c * hash[2 * i] * hash[2 * i + 1] % kResultAlphabet.size();
        out[i] = kResultAlphabet[p];
        // An index of 0 must not be carried on, or every later product and character would be 0
        // too.
        c = p == 0 ? kResultStart : p;
    }
}

bool IsDiamondLetter(char c) { return kDiamondLetters.find(c) != std::string_view::npos; }

// Sixteen characters: ten "0", then a diamond name.
bool NamesDiamond(std::string_view text) {
    // The size test has to come first: the iterator range and substr after it rely on 16
    // characters being there.
    return text.size() == kDiamondResultSize &&
           std::all_of(text.begin(), text.begin() + kResultZeros, [](char c) { return c == kZero; }) &&
           IsDiamondValueString(text.substr(kResultZeros));
}

}  // namespace

// Numbers 0 to 8191 give 1 round and 8192 gives 2; the count then grows by one per 8192 numbers up
// to the cap.
int DiamondRounds(uint32_t number) {
    return static_cast<int>(std::min<uint32_t>(number / kNumbersPerRound + 1, kMaxRounds));
}

DiamondAttempt Diamond(uint32_t number, std::span<const uint8_t, kHashSize> prev_block_hash,
                       std::span<const uint8_t, kDiamondNonceSize> nonce,
                       std::span<const uint8_t, kDiamondAddressSize> address,
                       std::span<const uint8_t> custom_message) {
    uint8_t stuff[kLongStuffSize];
    const size_t size =
        BuildStuff(number, prev_block_hash.data(), nonce.data(), address.data(), custom_message, stuff);
    DiamondAttempt attempt;
    // The vexlo hash reads the digest written here, so the order of these calls is fixed. The
    // difficulty is not tested; a caller passes both hashes to CheckDiamondDifficulty for that.
    Sha3_256Digest(stuff, size, attempt.sha3.data());
    vexlo_hash(DiamondRounds(number), attempt.sha3.data(), attempt.hash.data());
    attempt.result = diamond_hash(attempt.hash);
    return attempt;
}

std::string diamond_hash(std::span<const uint8_t, kHashSize> hash) {
    std::string text(kDiamondResultSize, kZero);
    ResultText(hash.data(), text.data());
    return text;
}

std::pair<std::string, bool> IsDiamondHashResultString(std::string_view text) {
    if (!NamesDiamond(text)) return {"", false};
    return {std::string(text.substr(kResultZeros)), true};
}

bool IsDiamondValueString(std::string_view text) {
    return text.size() == kDiamondNameSize && std::all_of(text.begin(), text.end(), IsDiamondLetter);
}

// Two independent tests, both of which tighten as the number grows. For number 100000 the first
// covers 100000 / 42000 = 2 bytes, so sha3[0] must be below 128 and sha3[1] below 132.
bool CheckDiamondDifficulty(uint32_t number, std::span<const uint8_t, kHashSize> sha3,
                            std::span<const uint8_t, kHashSize> hash) {
    const uint32_t leading = std::min<uint32_t>(number / kNumbersPerSha3Byte, kHashSize);
    for (uint32_t i = 0; i < leading; ++i) {
        if (sha3[i] >= kSha3ThresholdBase + kSha3ThresholdStep * i) return false;
    }
    // Each full 255 units demand one more leading zero byte, and the rest limits the byte after
    // them. Number 1000000 gives z = 305: hash[0] must be 0, z drops to 50, and hash[1] may be at
    // most 205.
    uint32_t z = number / kNumbersPerHashStep;
    size_t at = 0;
    for (; z >= kByteRange; z -= kByteRange, ++at) {
        if (at >= kHashSize || hash[at] != 0) return false;
    }
    // The bound on at is tested before hash[at] is read, so a number that would need 32 or more
    // zero bytes fails instead of reading past the hash.
    return at < kHashSize && z + hash[at] <= kByteRange;
}

DiamondSearchResult MinerTevrinDiamond(uint32_t first_outer, uint32_t end_outer, uint32_t number,
                                       const std::atomic<uint8_t>& stop,
                                       std::span<const uint8_t, kHashSize> prev_block_hash,
                                       std::span<const uint8_t, kDiamondAddressSize> address,
                                       std::span<const uint8_t> custom_message) {
    const int rounds = DiamondRounds(number);
    PrepareRhashContexts();
    const uint8_t zero_nonce[kDiamondNonceSize] = {};
    uint8_t stuff[kLongStuffSize];
    // Everything but the nonce is fixed for the whole search, so the input is laid out once and
    // the counters are written into it in place.
    const size_t size =
        BuildStuff(number, prev_block_hash.data(), zero_nonce, address.data(), custom_message, stuff);
    uint8_t* const nonce = stuff + kStuffNonceOffset;
    uint8_t sha3[kHashSize];
    uint8_t hash[kHashSize];
    char text[kDiamondResultSize];

    DiamondSearchResult found;
    for (uint32_t outer = first_outer; outer < end_outer; ++outer) {
        WriteCounter(outer, nonce);
        // The inner counter starts at 1, so a found nonce is never all zero and cannot be mistaken
        // for the empty result. The limit lies below the largest uint32_t, so the increment cannot
        // wrap and the loop ends.
        for (uint32_t inner = 1; inner <= kLastInner; ++inner) {
            WriteCounter(inner, nonce + kCounterSize);
            Sha3_256Digest(stuff, size, sha3);
            vexlo_hash(rounds, sha3, hash);
            ResultText(hash, text);
            // The text has no terminating zero, hence the explicit length. The difficulty is
            // computed just for texts that already name a diamond.
            if (NamesDiamond({text, kDiamondResultSize}) &&
                CheckDiamondDifficulty(number, std::span<const uint8_t, kHashSize>(sha3),
                                       std::span<const uint8_t, kHashSize>(hash))) {
                std::memcpy(found.nonce.data(), nonce, kDiamondNonceSize);
                std::memcpy(found.result.data(), text, kDiamondResultSize);
                return found;
            }
            // Relaxed order is enough because no other data is read on the strength of the flag. A
            // flag set beforehand is first noticed after 1000 attempts, and a hit within them is
            // still returned.
            if (inner % kStopPollInterval == 0 && stop.load(std::memory_order_relaxed) != 0) return found;
        }
    }
    return found;
}

}  // namespace tevrin::vexlo
