/*
 * Checks a node's key before its unmessagable flag; the short-circuit tests keep empty optionals
 * from being dereferenced.
 */
#include "data/mesh/direct_block.h"

namespace korvane {

std::optional<DirectBlock> directBlock(const std::optional<Node>& node)
{
    if (!node || !node->publicKey() || node->publicKey()->size() != nodePublicKeyBytes)
        return DirectBlock::noKey;
    if (node->isUnmessagable())
        return DirectBlock::unmessagable;
    return std::nullopt;
}

} // namespace korvane
