// A diamond mined once and off-line for the tests: number 1 over the test genesis block, found by test
// account kFoundDiamondFinder with this nonce (the search's outer counter 1, inner 0x0940c703). Plain
// constants, any thread.
#pragma once

namespace tevrin::testing {

inline constexpr char kFoundDiamondName[] = "AVSIAS";
inline constexpr char kFoundDiamondNonce[] = "0100000003c74009";
inline constexpr int kFoundDiamondFinder = 0;

}  // namespace tevrin::testing
