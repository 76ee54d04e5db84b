// Blocks on arbitrary bytes: what parses must write back to as many bytes as it read, read back from its
// own bytes to the same bytes, head hash and merkle root, whatever its transaction count claims.
#include <cstddef>
#include <cstdint>

#include "core/blocks/merkle.hpp"
#include "core/blocks/parse_block.hpp"
#include "core/sys/output.hpp"

using namespace tevrin::core;

namespace {

void Require(bool ok, const char* what) {
    if (!ok) sys::Fatal(what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const sys::ByteView buf(data, size);
    // Unknown versions print a line; keep the partial readers to version 1 so the run is not all output.
    if (size > 0 && data[0] == blocks::kBlockVersion1) {
        (void)blocks::ParseBlockHead(buf, 0).ok();
        (void)blocks::ParseExcludeTransactions(buf, 0).ok();
    }
    auto parsed = blocks::ParseBlock(buf, 0);
    if (!parsed.ok()) {
        Require(!parsed.error().text().empty(), "a failed parse must say why");
        return 0;
    }
    const interfaces::BlockPtr& block = parsed->first;
    Require(block->Size() == parsed->second, "size differs from the bytes read");
    auto written = block->Serialize();
    if (!written.ok()) return 0;  // a transaction whose field reads more than it may write
    Require(written->size() == block->Size(), "written length differs from Size");

    auto again = blocks::ParseBlock(*written, 0);
    Require(again.ok() && again->second == written->size(), "own bytes do not read back");
    auto rewritten = again->first->Serialize();
    Require(rewritten.ok() && *rewritten == *written, "own bytes do not write back the same");
    Require(again->first->Hash() == block->Hash(), "block hash differs between two readings");
    const auto& list = block->GetTransactions();
    Require(blocks::CalculateMrklRoot(again->first->GetTransactions()) == blocks::CalculateMrklRoot(list),
            "merkle root differs between two readings");
    if (!list.empty()) {
        Require(blocks::CalculateMrklRootByCoinbaseTxModify(list[0]->HashWithFee(),
                                                            blocks::PickMrklListForCoinbaseTxModify(list)) ==
                    blocks::CalculateMrklRoot(list),
                "coinbase path gives another root");
    }
    auto copy = block->CopyForMining();
    Require(*copy->SerializeExcludeTransactions() == *block->SerializeExcludeTransactions(),
            "mining copy has another head");
    return 0;
}
