// The action table of the older HTTP interface: "/query" looks the parameter `action` up here and calls
// its handler with the request's parameters. A handler returns a result map of texts; the service sends
// the value of "jsondata" as the body when the map has one, else the whole map as one JSON object.
// The table is filled once by the service before it listens and only read afterwards; handlers run on
// the server's threads, several at once, and reach the node only through the context's interfaces,
// which guard themselves.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "core/interfaces/block_chain.hpp"
#include "core/interfaces/p2p.hpp"
#include "core/interfaces/tx_pool.hpp"

namespace tevrin::service::deprecated {

struct ServiceCaches;

// Form key to the concatenation of all its values.
using Params = std::map<std::string, std::string, std::less<>>;
// Result keys with a fixed role: "jsondata", "err", "fail", "ret"; every other key is a reply field.
using ResultMap = std::map<std::string, std::string, std::less<>>;

// What every handler may reach; not owned, set by the service before it listens.
struct ApiContext {
    core::interfaces::Backend* backend = nullptr;
    core::interfaces::BlockChain* blockchain = nullptr;
    core::interfaces::TxPool* txpool = nullptr;
    // Unix seconds, read by the caches of the home page and the charts; empty: the system clock.
    std::function<int64_t()> now;
    // Those caches; null: the process-wide ones.
    ServiceCaches* caches = nullptr;
};

using ActionHandler = std::function<ResultMap(const ApiContext&, const Params&)>;
using ActionTable = std::map<std::string, ActionHandler, std::less<>>;

// Each adds its group of actions to the table.
// balance, diamond, diamondcreate, channel, lockbls, dialend, btclend, usrlend,
// getdiamondvisualgenelist, btcmovelog, totalsupply.
void AddLedgerQueryActions(ActionTable& table);
// txconfirm, blocks, lastblock, blockintro, trsintro, getalltransferlogbyblockheight,
// getalloperateactionlogbyblockheight.
void AddBlockQueryActions(ActionTable& table);
// transferdiamonds, passwd, newacc, createtx, quotefee.
void AddCreationActions(ActionTable& table);
// powpower, hashrate, hashrate_charts, hashrate_charts_v3.
void AddHashRateActions(ActionTable& table);

}  // namespace tevrin::service::deprecated
