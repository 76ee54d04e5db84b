// The handlers of the older interface's ledger queries: balances, diamonds and the pool's pending
// diamonds, channels, lock-ups, the three lendings, the bitcoin-move log, the supply statistics and the
// diamonds' visual genes. AddLedgerQueryActions puts them into the action table under their names.
// Stateless; called on the server's threads, several at once.
#pragma once

#include "service/deprecated/actions.hpp"

namespace tevrin::service::deprecated {

ResultMap getBalance(const ApiContext& ctx, const Params& params);
ResultMap getDiamond(const ApiContext& ctx, const Params& params);
ResultMap showDiamondCreateTxs(const ApiContext& ctx, const Params& params);
ResultMap getChannel(const ApiContext& ctx, const Params& params);
ResultMap getLockBlsInfo(const ApiContext& ctx, const Params& params);
ResultMap getSystemLendingDiamond(const ApiContext& ctx, const Params& params);
ResultMap getSystemLendingBitcoin(const ApiContext& ctx, const Params& params);
ResultMap getUserLending(const ApiContext& ctx, const Params& params);
ResultMap getBtcMoveLogPageData(const ApiContext& ctx, const Params& params);
ResultMap totalSupply(const ApiContext& ctx, const Params& params);
ResultMap getDiamondVisualGeneList(const ApiContext& ctx, const Params& params);

}  // namespace tevrin::service::deprecated
