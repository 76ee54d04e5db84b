// The ledger state as transactions and actions read and write it (ChainStateOperation), and the layered
// state with its forks (ChainState). A temporary layer is used by the task that forked it; the root is
// read by many tasks while the engine commits under its insert lock, so implementations are thread-safe.
//
// Reads give the record, nothing when it is absent, or an error when the store could not be read.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "core/fields/bytes_n.hpp"
#include "core/interfaces/block.hpp"
#include "core/interfaces/records.hpp"
#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"

namespace tevrin::core::interfaces {

class BlockStore;

class ChainStateOperation {
public:
    virtual ~ChainStateOperation() = default;

    [[nodiscard]] virtual sys::Result<std::optional<stores::Balance>> Balance(const fields::Bytes21& addr) = 0;
    [[nodiscard]] virtual sys::Error BalanceDel(const fields::Bytes21&) { return sys::Error("never called"); }
    [[nodiscard]] virtual sys::Error BalanceSet(const fields::Bytes21& addr, const stores::Balance& value) = 0;
    [[nodiscard]] virtual sys::Error BitcoinLendingCreate(const fields::Bytes15& id,
                                                          const stores::BitcoinSystemLending& value) = 0;
    [[nodiscard]] virtual sys::Error BitcoinLendingDelete(const fields::Bytes15&) { return sys::Error("never called"); }
    [[nodiscard]] virtual sys::Error BitcoinLendingUpdate(const fields::Bytes15& id,
                                                          const stores::BitcoinSystemLending& value) = 0;
    [[nodiscard]] virtual sys::Result<std::optional<stores::BitcoinSystemLending>> BitcoinSystemLending(
        const fields::Bytes15& id) = 0;
    // The block store under this state; null when none is attached.
    virtual interfaces::BlockStore* BlockStore() = 0;
    [[nodiscard]] virtual sys::Result<std::optional<stores::Channel>> Channel(const fields::Bytes16& id) = 0;
    [[nodiscard]] virtual sys::Error ChannelCreate(const fields::Bytes16& id, const stores::Channel& value) = 0;
    [[nodiscard]] virtual sys::Error ChannelDelete(const fields::Bytes16&) { return sys::Error("never called"); }
    [[nodiscard]] virtual sys::Error ChannelUpdate(const fields::Bytes16& id, const stores::Channel& value) = 0;
    [[nodiscard]] virtual sys::Result<std::optional<stores::Chaswap>> Chaswap(const fields::Bytes16& id) = 0;
    [[nodiscard]] virtual sys::Error ChaswapCreate(const fields::Bytes16& id, const stores::Chaswap& value) = 0;
    [[nodiscard]] virtual sys::Error ChaswapDelete(const fields::Bytes16&) { return sys::Error("never called"); }
    [[nodiscard]] virtual sys::Error ChaswapUpdate(const fields::Bytes16& id, const stores::Chaswap& value) = 0;
    [[nodiscard]] virtual sys::Result<std::optional<stores::Diamond>> Diamond(const fields::Bytes6& name) = 0;
    [[nodiscard]] virtual sys::Error DiamondDel(const fields::Bytes6&) { return sys::Error("never called"); }
    [[nodiscard]] virtual sys::Error DiamondLendingCreate(const fields::Bytes14& id,
                                                          const stores::DiamondSystemLending& value) = 0;
    [[nodiscard]] virtual sys::Error DiamondLendingDelete(const fields::Bytes14&) { return sys::Error("never called"); }
    [[nodiscard]] virtual sys::Error DiamondLendingUpdate(const fields::Bytes14& id,
                                                          const stores::DiamondSystemLending& value) = 0;
    [[nodiscard]] virtual sys::Error DiamondSet(const fields::Bytes6& name, const stores::Diamond& value) = 0;
    [[nodiscard]] virtual sys::Result<std::optional<stores::DiamondSystemLending>> DiamondSystemLending(
        const fields::Bytes14& id) = 0;
    // Hash of the block being applied; nothing when none is set.
    virtual std::optional<fields::Bytes32> GetPendingBlockHash() = 0;
    // Height of the block being applied: the rules' notion of "now"; 0 when none is set.
    virtual uint64_t GetPendingBlockHeight() = 0;
    // The diamond that the block being applied creates, if any.
    [[nodiscard]] virtual sys::Result<std::optional<stores::DiamondSmelt>> GetPendingSubmitStoreDiamond() = 0;
    // True while the database is rebuilt by replaying stored blocks.
    virtual bool IsDatabaseVersionRebuildMode() = 0;
    virtual bool IsInMemTxPool() { return false; }  // never called
    // The bitcoin-move record that the check source holds for a transfer number, and whether the action
    // must check against it.
    virtual std::pair<std::optional<stores::SatoshiGenesis>, bool> LoadValidatedSatoshiGenesis(int64_t number) = 0;
    [[nodiscard]] virtual sys::Result<std::optional<stores::Lockbls>> Lockbls(const fields::Bytes18& id) = 0;
    [[nodiscard]] virtual sys::Error LockblsCreate(const fields::Bytes18& id, const stores::Lockbls& value) = 0;
    [[nodiscard]] virtual sys::Error LockblsDelete(const fields::Bytes18&) { return sys::Error("never called"); }
    [[nodiscard]] virtual sys::Error LockblsUpdate(const fields::Bytes18& id, const stores::Lockbls& value) = 0;
    // The newest block, head and meta only.
    [[nodiscard]] virtual sys::Result<BlockPtr> ReadLastestBlockHeadAndMeta() = 0;
    // The newest mined diamond, or nothing.
    [[nodiscard]] virtual sys::Result<std::optional<stores::DiamondSmelt>> ReadLastestDiamond() = 0;
    // Hash of the transaction that carried a bitcoin-move transfer number; empty when none.
    [[nodiscard]] virtual sys::Result<sys::Bytes> ReadMoveBTCTxHashByNumber(uint32_t number) = 0;
    // The supply statistics as a copy for this layer; hand changes back with UpdateSetTotalSupply.
    [[nodiscard]] virtual sys::Result<stores::TotalSupply> ReadTotalSupply() = 0;
    [[nodiscard]] virtual sys::Error SaveMoveBTCBelongTxHash(uint32_t number, sys::ByteView trs_hash) = 0;
    [[nodiscard]] virtual sys::Error SetBlockStore(interfaces::BlockStore* store) = 0;
    // Marks the state as the transaction pool's.
    virtual void SetInMemTxPool(bool in_pool) = 0;
    [[nodiscard]] virtual sys::Error SetLastestBlockHeadAndMeta(const BlockPtr& block) = 0;
    [[nodiscard]] virtual sys::Error SetLastestDiamond(const stores::DiamondSmelt& diamond) = 0;
    virtual void SetPendingBlockHash(const fields::Bytes32& hash) = 0;
    virtual void SetPendingBlockHeight(uint64_t height) = 0;
    [[nodiscard]] virtual sys::Error SetPendingSubmitStoreDiamond(const stores::DiamondSmelt& diamond) = 0;
    [[nodiscard]] virtual sys::Error UpdateSetTotalSupply(const stores::TotalSupply& supply) = 0;
    [[nodiscard]] virtual sys::Result<std::optional<stores::UserLending>> UserLending(const fields::Bytes17& id) = 0;
    [[nodiscard]] virtual sys::Error UserLendingCreate(const fields::Bytes17& id, const stores::UserLending& value) = 0;
    [[nodiscard]] virtual sys::Error UserLendingDelete(const fields::Bytes17&) { return sys::Error("never called"); }
    [[nodiscard]] virtual sys::Error UserLendingUpdate(const fields::Bytes17& id, const stores::UserLending& value) = 0;
};

class ChainState;
using ChainStatePtr = std::shared_ptr<ChainState>;

class ChainState : public ChainStateOperation {
public:
    // Closes the layer's storage.
    virtual void Close() = 0;
    // Releases a layer; a dropped layer needs no call.
    virtual void Destory() {}
    // A new child layer over this one.
    [[nodiscard]] virtual sys::Result<ChainStatePtr> Fork() = 0;
};

}  // namespace tevrin::core::interfaces
