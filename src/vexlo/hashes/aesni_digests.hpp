// The AES-NI forms of the AES-round digests: ECHO-512, Groestl-512, SHAvite-3-512 and Fugue-512, one-shot,
// each in its own *_aesni.cpp compiled for SSE4.1 and AES. Only the catalogue of forms (digest_forms.cpp)
// names them, and the getters give them after HostRuns() has shown both sets; any thread may call them
// (they keep no state). Declarations only: the files built for the wider set include this header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tevrin::vexlo {

// Each: `size` bytes at `data` in, 64 bytes at `digest` out (the two must not overlap); the same bytes as
// the portable digest of the same name.
void Echo512DigestAesni(const uint8_t* data, size_t size, uint8_t* digest);
void Groestl512DigestAesni(const uint8_t* data, size_t size, uint8_t* digest);
void Shavite512DigestAesni(const uint8_t* data, size_t size, uint8_t* digest);
void Fugue512DigestAesni(const uint8_t* data, size_t size, uint8_t* digest);

}  // namespace tevrin::vexlo
