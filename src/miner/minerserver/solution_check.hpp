// The check of a worker's claimed solution against the work it was given: the block the two nonces
// make, kept only when its hash meets that block's target. Called by the worker server's connection
// tasks, outside any lock (it hashes); the work is read-only, so any number may check at once.
#pragma once

#include "core/interfaces/block.hpp"
#include "miner/message/pending_mining_block.hpp"
#include "miner/message/worker_messages.hpp"

namespace tevrin::miner::minerserver {

// The solved block (full transactions, the result's coinbase nonce, its merkle root and head nonce),
// marked "mining". When its hash does not meet the target, prints the three refusal lines and gives
// null.
core::interfaces::BlockPtr CheckMiningResult(const message::MsgPendingMiningBlockStuff& work,
                                             const message::MsgReportMiningResult& result);

}  // namespace tevrin::miner::minerserver
