// Forward declarations of the ledger records the interfaces pass by value or reference.
#pragma once

namespace tevrin::core::stores {
struct Balance;
struct Diamond;
struct Channel;
struct Chaswap;
struct Lockbls;
struct DiamondSystemLending;
struct BitcoinSystemLending;
struct UserLending;
struct DiamondSmelt;
struct SatoshiGenesis;
class TotalSupply;
}  // namespace tevrin::core::stores
