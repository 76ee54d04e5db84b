/*
 * Converts between bytes and Base58Check text, which carries a 4-byte checksum behind the payload.
 * Both directions treat the data as one big-endian number and convert it by repeated
 * multiply-and-add. Leading zero bytes vanish in a number, so they are counted apart and written
 * as one '1' each. Decoding returns a payload only after recomputing its checksum.
 */
#include "core/account/base58.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/account/digests.hpp"

namespace tevrin::core::account {
namespace {

constexpr std::string_view kAlphabet = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
constexpr size_t kChecksumSize = 4;  // bytes
constexpr uint32_t kBase = 58;

// Digit value of each character, -1 outside the alphabet.
constexpr std::array<int8_t, 256> MakeDigitTable() {
    std::array<int8_t, 256> table{};
    // Without this, characters outside the alphabet would read as digit 0, the value of '1'.
    table.fill(-1);
    for (size_t i = 0; i < kAlphabet.size(); ++i)
        table[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
    return table;
}
constexpr std::array<int8_t, 256> kDigits = MakeDigitTable();

std::array<uint8_t, kChecksumSize> Checksum(sys::ByteView payload) {
    std::array<uint8_t, kSha256Size> once;
    std::array<uint8_t, kSha256Size> twice;
    Sha256(payload, once);
    Sha256(once, twice);
    std::array<uint8_t, kChecksumSize> sum;
    // The checksum is the first 4 bytes of SHA-256 applied twice.
    std::copy_n(twice.begin(), kChecksumSize, sum.begin());
    return sum;
}

}  // namespace

std::string Base58CheckEncode(sys::ByteView payload) {
    sys::Bytes data(payload.begin(), payload.end());
    auto sum = Checksum(payload);
    data.insert(data.end(), sum.begin(), sum.end());

    size_t zeros = 0;
    while (zeros < data.size() && data[zeros] == 0) ++zeros;

    // Base 58 digits, least significant first; 138/100 > log(256)/log(58) bounds their count.
    std::vector<uint8_t> digits;
    digits.reserve((data.size() - zeros) * 138 / 100 + 1);
    for (size_t i = zeros; i < data.size(); ++i) {
        // Each byte multiplies the number so far by 256 and adds itself. For bytes 01 00 the
        // digits go from [1] to 256 = 4 * 58 + 24, held as [24, 4] and printed in reverse as "5R".
        uint32_t carry = data[i];
        for (uint8_t& d : digits) {
            carry += static_cast<uint32_t>(d) << 8;
            d = static_cast<uint8_t>(carry % kBase);
            carry /= kBase;
        }
        while (carry > 0) {
            digits.push_back(static_cast<uint8_t>(carry % kBase));
            carry /= kBase;
        }
    }

    std::string text(zeros, kAlphabet[0]);
    text.reserve(zeros + digits.size());
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) text.push_back(kAlphabet[*it]);
    return text;
}

sys::Result<sys::Bytes> Base58CheckDecode(std::string_view text) {
    size_t ones = 0;
    while (ones < text.size() && text[ones] == kAlphabet[0]) ++ones;
    for (char c : text) {
        // Has to precede the conversion, which casts the digit to unsigned and would turn -1 into
        // a huge carry.
        if (kDigits[static_cast<uint8_t>(c)] < 0) return sys::Error("Character not found in alphabet");
    }
    // Keeps `used` within the fixed array below.
    if (text.size() > kBase58CheckMaxText) return sys::Error("Data and checksum don't match");

    // The whole text as one big-endian number; 64 base-58 digits need fewer than 48 bytes.
    std::array<uint8_t, kBase58CheckMaxText> number{};
    size_t used = 0;  // significant bytes, kept at the end of `number`
    for (char c : text) {
        // The reverse step, times 58 plus the digit: "5R" gives 4, then 4 * 58 + 24 = 256, stored
        // as 01 00. Leading '1's add nothing, so `used` stays 0 until the first other character.
        uint32_t carry = static_cast<uint32_t>(kDigits[static_cast<uint8_t>(c)]);
        for (size_t i = 0; i < used; ++i) {
            uint8_t& b = number[number.size() - 1 - i];
            carry += static_cast<uint32_t>(b) * kBase;
            b = static_cast<uint8_t>(carry & 0xFF);
            carry >>= 8;
        }
        while (carry > 0) {
            number[number.size() - 1 - used] = static_cast<uint8_t>(carry & 0xFF);
            ++used;
            carry >>= 8;
        }
    }
    sys::ByteView bytes(number.data() + number.size() - used, used);
    if (bytes.size() < kChecksumSize + 1) return sys::Error("base58check data cannot be less than 4 bytes");

    // Puts back the zero bytes that the number could not hold. They must be there before the
    // checksum is computed, since the encoder hashed them as well.
    sys::Bytes payload(ones, 0);
    payload.insert(payload.end(), bytes.begin(), bytes.end() - kChecksumSize);
    auto sum = Checksum(payload);
    if (!std::equal(sum.begin(), sum.end(), bytes.end() - kChecksumSize))
        return sys::Error("Data and checksum don't match");
    return payload;
}

}  // namespace tevrin::core::account
