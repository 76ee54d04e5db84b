// Arithmetic in the field of AES, GF(2^8) modulo x^8 + x^4 + x^3 + x + 1, and the AES S-box byte by byte,
// for the digests' tables built at compile time. Without includes of its own (the includer has <cstdint>),
// so that the AES-NI files may take it in: each includes it inside its own unnamed namespace, and
// aes_round.hpp inside the project's namespace for the portable code. Values only; any thread.
#pragma once

// Multiplication by x.
constexpr uint8_t AesXtime(uint8_t a) {
    return static_cast<uint8_t>((a << 1) ^ ((a & 0x80) != 0 ? 0x1b : 0));
}

constexpr uint8_t AesMul(uint8_t a, uint8_t b) {
    uint8_t product = 0;
    for (; b != 0; b >>= 1) {
        if ((b & 1) != 0) product ^= a;
        a = AesXtime(a);
    }
    return product;
}

// a^254, the inverse of a; 0 for 0.
constexpr uint8_t AesInverse(uint8_t a) {
    uint8_t result = 1;
    for (int e = 254; e != 0; e >>= 1) {
        if ((e & 1) != 0) result = AesMul(result, a);
        a = AesMul(a, a);
    }
    return result;
}

// The S-box: S(x) = A(x^-1), A the affine map of AES.
constexpr uint8_t AesSubByte(uint8_t x) {
    const uint8_t y = AesInverse(x);
    const auto rotl = [y](int n) { return static_cast<uint8_t>((y << n) | (y >> (8 - n))); };
    return static_cast<uint8_t>(y ^ rotl(1) ^ rotl(2) ^ rotl(3) ^ rotl(4) ^ 0x63);
}
