// The shared empty hash: 32 zero bytes, e.g. the merkle root of no transactions. Immutable, any thread.
#pragma once

#include "core/fields/bytes_n.hpp"

namespace tevrin::core::fields {

inline const Bytes32 kEmptyHash{};

}  // namespace tevrin::core::fields
