// MemChainState: the ledger state in memory for unit tests, one layer per object. Records are kept in
// their binary form, one map per domain, and every read parses a fresh copy, so a rule that changes a
// record without writing it back is caught. A child layer (Fork) reads through to its parent and keeps
// its own writes until Merge; dropping it leaves the parent as it was. The parent must outlive its
// children. Built by tests (usually through LedgerTest); each layer is guarded by its own mutex.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "core/fields/bytes_n.hpp"
#include "core/interfaces/chain_state.hpp"
#include "core/stores/balance.hpp"
#include "core/stores/channel.hpp"
#include "core/stores/chaswap.hpp"
#include "core/stores/diamond.hpp"
#include "core/stores/diamond_smelt.hpp"
#include "core/stores/lendings.hpp"
#include "core/stores/lockbls.hpp"
#include "core/stores/satoshi_genesis.hpp"
#include "core/stores/total_supply.hpp"
#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"

namespace tevrin::testing {

namespace stores = core::stores;
namespace fields = core::fields;

// A state's entries as "domain/key-hex" (or a fixed name such as "total_supply") -> value text, for
// comparing two states or listing what a layer wrote.
using StateDump = std::map<std::string, std::string>;

class MemChainState : public core::interfaces::ChainState {
  public:
    // A root layer: no records, no pending block, no latest block, an all-zero total supply.
    MemChainState() = default;
    MemChainState(const MemChainState&) = delete;
    MemChainState& operator=(const MemChainState&) = delete;

    // ---- Test controls

    // A child layer over this one, typed for tests; Fork gives the same as a ChainStatePtr.
    std::shared_ptr<MemChainState> ForkMem();
    // Writes this child's own entries (pending block, latest block and diamond, total supply, records)
    // into its parent. Stops the test program when called on a root.
    void Merge();
    // The entries this layer holds itself.
    StateDump OwnWrites() const;
    // Everything visible through this layer: its own entries over its parents'.
    StateDump Contents() const;
    // The balance of an address (empty when none is stored); a read error fails the current test.
    stores::Balance BalanceOf(const fields::Bytes21& addr);

    // Set on the root whichever layer is called.
    void SetDatabaseVersionRebuildMode(bool on);
    // With the check on, LoadValidatedSatoshiGenesis gives (the entry added for the number or none,
    // true); with it off (the default), (none, this layer's in-pool mark).
    void SetSatoshiGenesisCheck(bool on);
    void AddValidatedSatoshiGenesis(const stores::SatoshiGenesis& entry);
    // Once set, answers LoadValidatedSatoshiGenesis for every layer, in place of the above.
    using SatoshiGenesisSource =
        std::function<std::pair<std::optional<stores::SatoshiGenesis>, bool>(int64_t)>;
    void SetSatoshiGenesisSource(SatoshiGenesisSource source);

    // ---- ChainState

    void Close() override {}
    [[nodiscard]] core::sys::Result<core::interfaces::ChainStatePtr> Fork() override;

    // ---- ChainStateOperation

    [[nodiscard]] core::sys::Result<std::optional<stores::Balance>> Balance(
        const fields::Bytes21& addr) override;
    [[nodiscard]] core::sys::Error BalanceSet(const fields::Bytes21& addr,
                                              const stores::Balance& value) override;
    [[nodiscard]] core::sys::Error BitcoinLendingCreate(const fields::Bytes15& id,
                                                        const stores::BitcoinSystemLending& value) override;
    [[nodiscard]] core::sys::Error BitcoinLendingUpdate(const fields::Bytes15& id,
                                                        const stores::BitcoinSystemLending& value) override;
    [[nodiscard]] core::sys::Result<std::optional<stores::BitcoinSystemLending>> BitcoinSystemLending(
        const fields::Bytes15& id) override;
    core::interfaces::BlockStore* BlockStore() override;
    [[nodiscard]] core::sys::Result<std::optional<stores::Channel>> Channel(
        const fields::Bytes16& id) override;
    [[nodiscard]] core::sys::Error ChannelCreate(const fields::Bytes16& id,
                                                 const stores::Channel& value) override;
    [[nodiscard]] core::sys::Error ChannelUpdate(const fields::Bytes16& id,
                                                 const stores::Channel& value) override;
    [[nodiscard]] core::sys::Result<std::optional<stores::Chaswap>> Chaswap(
        const fields::Bytes16& id) override;
    [[nodiscard]] core::sys::Error ChaswapCreate(const fields::Bytes16& id,
                                                 const stores::Chaswap& value) override;
    [[nodiscard]] core::sys::Error ChaswapUpdate(const fields::Bytes16& id,
                                                 const stores::Chaswap& value) override;
    [[nodiscard]] core::sys::Result<std::optional<stores::Diamond>> Diamond(
        const fields::Bytes6& name) override;
    [[nodiscard]] core::sys::Error DiamondLendingCreate(const fields::Bytes14& id,
                                                        const stores::DiamondSystemLending& value) override;
    [[nodiscard]] core::sys::Error DiamondLendingUpdate(const fields::Bytes14& id,
                                                        const stores::DiamondSystemLending& value) override;
    [[nodiscard]] core::sys::Error DiamondSet(const fields::Bytes6& name,
                                              const stores::Diamond& value) override;
    [[nodiscard]] core::sys::Result<std::optional<stores::DiamondSystemLending>> DiamondSystemLending(
        const fields::Bytes14& id) override;
    std::optional<fields::Bytes32> GetPendingBlockHash() override;
    uint64_t GetPendingBlockHeight() override;
    [[nodiscard]] core::sys::Result<std::optional<stores::DiamondSmelt>> GetPendingSubmitStoreDiamond()
        override;
    bool IsDatabaseVersionRebuildMode() override;
    bool IsInMemTxPool() override;
    std::pair<std::optional<stores::SatoshiGenesis>, bool> LoadValidatedSatoshiGenesis(
        int64_t number) override;
    [[nodiscard]] core::sys::Result<std::optional<stores::Lockbls>> Lockbls(
        const fields::Bytes18& id) override;
    [[nodiscard]] core::sys::Error LockblsCreate(const fields::Bytes18& id,
                                                 const stores::Lockbls& value) override;
    [[nodiscard]] core::sys::Error LockblsUpdate(const fields::Bytes18& id,
                                                 const stores::Lockbls& value) override;
    // Fails when no layer down to the root has a latest block set.
    [[nodiscard]] core::sys::Result<core::interfaces::BlockPtr> ReadLastestBlockHeadAndMeta() override;
    [[nodiscard]] core::sys::Result<std::optional<stores::DiamondSmelt>> ReadLastestDiamond() override;
    [[nodiscard]] core::sys::Result<core::sys::Bytes> ReadMoveBTCTxHashByNumber(uint32_t number) override;
    [[nodiscard]] core::sys::Result<stores::TotalSupply> ReadTotalSupply() override;
    [[nodiscard]] core::sys::Error SaveMoveBTCBelongTxHash(uint32_t number,
                                                           core::sys::ByteView trs_hash) override;
    // Only a root takes a block store (the store is not owned).
    [[nodiscard]] core::sys::Error SetBlockStore(core::interfaces::BlockStore* store) override;
    void SetInMemTxPool(bool in_pool) override;
    [[nodiscard]] core::sys::Error SetLastestBlockHeadAndMeta(
        const core::interfaces::BlockPtr& block) override;
    [[nodiscard]] core::sys::Error SetLastestDiamond(const stores::DiamondSmelt& diamond) override;
    void SetPendingBlockHash(const fields::Bytes32& hash) override;
    void SetPendingBlockHeight(uint64_t height) override;
    [[nodiscard]] core::sys::Error SetPendingSubmitStoreDiamond(const stores::DiamondSmelt& diamond) override;
    [[nodiscard]] core::sys::Error UpdateSetTotalSupply(const stores::TotalSupply& supply) override;
    [[nodiscard]] core::sys::Result<std::optional<stores::UserLending>> UserLending(
        const fields::Bytes17& id) override;
    [[nodiscard]] core::sys::Error UserLendingCreate(const fields::Bytes17& id,
                                                     const stores::UserLending& value) override;
    [[nodiscard]] core::sys::Error UserLendingUpdate(const fields::Bytes17& id,
                                                     const stores::UserLending& value) override;

    // The record domains, in the order a merge copies them.
    enum Domain {
        kBalance,
        kDiamond,
        kChannel,
        kMoveBtc,
        kLockbls,
        kDmdlend,
        kBtclend,
        kUsrlend,
        kChaswap,
        kDomains
    };

  private:
    struct ChildKey {
        explicit ChildKey() = default;
    };

  public:
    // Used by ForkMem only.
    MemChainState(ChildKey, MemChainState* parent) : parent_(parent) {}

  private:
    // What one layer holds; copied out whole for a merge.
    struct Layer {
        std::map<core::sys::Bytes, core::sys::Bytes> domains[kDomains];
        std::optional<uint64_t> pending_height;
        std::optional<fields::Bytes32> pending_hash;
        std::optional<core::sys::Bytes> pending_diamond;  // serialised DiamondSmelt
        core::interfaces::BlockPtr latest_block;
        std::optional<core::sys::Bytes> latest_diamond;  // serialised DiamondSmelt
        std::optional<stores::TotalSupply> total_supply;
    };

    MemChainState& Root();
    std::optional<core::sys::Bytes> Lookup(Domain domain, core::sys::ByteView key) const;
    template <typename R>
    [[nodiscard]] core::sys::Result<std::optional<R>> ReadRecord(Domain domain, core::sys::ByteView key);
    template <typename R>
    [[nodiscard]] core::sys::Error WriteRecord(Domain domain, core::sys::ByteView key, const R& record);
    void DumpLayer(StateDump& out) const;

    MemChainState* const parent_ = nullptr;

    mutable std::mutex mu_;  // guards everything below
    Layer layer_;
    bool in_pool_ = false;
    core::interfaces::BlockStore* block_store_ = nullptr;        // root only
    bool rebuild_mode_ = false;                                  // root only
    bool satoshi_check_ = false;                                 // root only
    std::map<int64_t, stores::SatoshiGenesis> satoshi_entries_;  // root only
    SatoshiGenesisSource satoshi_source_;                        // root only
};

}  // namespace tevrin::testing
