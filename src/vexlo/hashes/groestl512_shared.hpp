// What the portable and the AES-NI Groestl-512 share: the padding's length field, the round count, the
// MixBytes row and the row shifts of P and Q. Constants only, so that a file built for a wider instruction
// set may include it. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tevrin::vexlo {

inline constexpr size_t kGroestlRows = 8;
inline constexpr size_t kGroestlLengthSize = 8;  // bytes: big-endian block count closing the padding
inline constexpr int kGroestlRounds = 14;

// Row i of the MixBytes matrix is this row turned right by i.
inline constexpr uint8_t kGroestlMixRow[kGroestlRows] = {0x02, 0x02, 0x03, 0x04, 0x05, 0x03, 0x05, 0x07};
// Columns each row moves left in ShiftBytes, in P and in Q.
inline constexpr int kGroestlShiftP[kGroestlRows] = {0, 1, 2, 3, 4, 5, 6, 11};
inline constexpr int kGroestlShiftQ[kGroestlRows] = {1, 3, 5, 11, 0, 2, 4, 6};

}  // namespace tevrin::vexlo
