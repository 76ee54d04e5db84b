// What the portable and the AES-NI Fugue-512 share: the state's size, the initial value and where it
// sits, the round counts of the final transformation and the SMIX column mix. Constants only, so that a
// file built for a wider instruction set may include it. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tevrin::vexlo {

inline constexpr size_t kFugueColumns = 36;      // 32-bit columns of the state
inline constexpr size_t kFugueIvAt = 20;         // first state column holding the IV
inline constexpr int kFugueFinalMixRounds = 32;  // ROR3/CMIX/SMIX rounds opening the final transformation
inline constexpr int kFugueFinalRounds = 13;     // four-step rounds closing it

inline constexpr uint32_t kFugueIv[kFugueColumns - kFugueIvAt] = {
    0x8807a57e, 0xe616af75, 0xc5d3e4db, 0xac9ab027, 0xd915f117, 0xb6eecc54, 0x06e8020b, 0x4a92efd1,
    0xaac6e2c9, 0xddb21398, 0xcae65838, 0x437f203f, 0x25ea78e7, 0x951fddd6, 0xda6ed11d, 0xe13e3567,
};

inline constexpr uint8_t kFugueMix[4] = {1, 4, 7, 1};  // first row of the circulant SMIX matrix

}  // namespace tevrin::vexlo
