// SatoshiGenesis: one entry of the bitcoin-move log (78 bytes), and the page helpers that the block
// store and the log download use to keep up to 50 entries per page and to show them as text lines.
// Plain values and pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "core/fields/bytes_n.hpp"
#include "core/fields/varuint.hpp"
#include "core/stores/field_record.hpp"
#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"

namespace tevrin::core::stores {

inline constexpr uint32_t kSatoshiGenesisSize = 78;  // bytes

struct SatoshiGenesis : FieldRecord<SatoshiGenesis> {
    fields::VarUint4 TransferNo;  // from 1
    fields::VarUint4 BitcoinBlockHeight;
    fields::VarUint5 BitcoinBlockTimestamp;     // Unix seconds
    fields::VarUint4 BitcoinEffectiveGenesis;   // counter from which the lock-up period follows
    fields::VarUint4 BitcoinQuantity;           // whole bitcoins
    fields::VarUint4 AdditionalTotalTvrAmount;  // coins granted
    fields::Bytes21 OriginAddress;              // credited on this chain
    fields::Bytes32 BitcoinTransferHash;

    static auto Fields(auto& self) {
        return std::tie(self.TransferNo, self.BitcoinBlockHeight, self.BitcoinBlockTimestamp,
                        self.BitcoinEffectiveGenesis, self.BitcoinQuantity, self.AdditionalTotalTvrAmount,
                        self.OriginAddress, self.BitcoinTransferHash);
    }

    friend bool operator==(const SatoshiGenesis&, const SatoshiGenesis&) = default;
};

// The entries' 78-byte forms back to back, no count.
sys::Bytes SatoshiGenesisPageSerialize(const std::vector<SatoshiGenesis>& entries);
// The entries read from `seek` on until one cannot be read (the end of the buffer); possibly none.
std::vector<SatoshiGenesis> SatoshiGenesisPageParse(sys::ByteView buf, uint32_t seek);
// One "%d,%d,%d,%d,%d,%d,%s,%s" line per entry: the six numbers, the Base58Check origin address and
// the transfer hash in lower-case hex.
std::vector<std::string> SatoshiGenesisPageSerializeForShow(const std::vector<SatoshiGenesis>& entries);
// The reverse of SatoshiGenesisPageSerializeForShow, all lines or none: any unreadable line gives an
// empty list.
std::vector<SatoshiGenesis> SatoshiGenesisPageParseForShow(const std::vector<std::string>& lines);

}  // namespace tevrin::core::stores
