/*
 * Turns bytes into a block by reading the version byte and passing the rest to one of Block_v1's
 * readers, and builds fresh blocks on top of a previous one. The three parse functions differ in
 * how far they read; each returns the block with the position behind the last byte read.
 */
#include "core/blocks/parse_block.hpp"

#include "core/sys/output.hpp"
#include "core/sys/sprintf.hpp"

namespace tevrin::core::blocks {
namespace {

using Reader = sys::Result<uint32_t> (Block_v1::*)(sys::ByteView, uint32_t);

sys::Result<ParsedBlock> ParseWith(sys::ByteView buf, uint32_t seek, Reader read, bool print_unknown) {
    // Callers must have checked that seek lies inside the buffer.
    const uint8_t version = buf[seek];
    if (version != kBlockVersion1) {
        if (print_unknown)
            sys::PrintLine(sys::Sprintf("Block not Find. Version: %d", static_cast<int>(version)));
        return sys::Error::Format("Cannot find Block type of %d", static_cast<int>(version));
    }
    auto block = std::make_shared<Block_v1>();
    // The reader starts one byte on, behind the version.
    TEVRIN_ASSIGN_OR_RETURN(const uint32_t next, ((*block).*read)(buf, seek + 1));
    return ParsedBlock(std::move(block), next);
}

}  // namespace

sys::Result<ParsedBlock> ParseBlock(sys::ByteView buf, uint32_t seek) {
    if (seek >= buf.size()) return sys::Error("buf too short");
    return ParseWith(buf, seek, &Block_v1::Parse, false);
}

// Meta fields and transactions keep their initial values, though TransactionCount is filled in.
sys::Result<ParsedBlock> ParseBlockHead(sys::ByteView buf, uint32_t seek) {
    if (seek >= buf.size()) return sys::Error("buf too short");
    return ParseWith(buf, seek, &Block_v1::ParseHead, true);
}

sys::Result<ParsedBlock> ParseExcludeTransactions(sys::ByteView buf, uint32_t seek) {
    if (seek >= buf.size()) return sys::Error("buf is too short");
    return ParseWith(buf, seek, &Block_v1::ParseExcludeTransactions, true);
}

std::shared_ptr<Block_v1> NewEmptyBlock_v1(const interfaces::Block* previous, uint64_t now) {
    auto block = std::make_shared<Block_v1>();
    block->Timestamp = now;
    // Without a previous block, height, previous hash and difficulty keep their initial values.
    if (previous != nullptr) {
        block->PrevHash = previous->Hash();
        block->Height = previous->GetHeight() + 1;
        // Carried over unchanged; a builder that needs another difficulty sets it afterwards.
        block->Difficulty = previous->GetDifficulty();
    }
    return block;
}

}  // namespace tevrin::core::blocks
