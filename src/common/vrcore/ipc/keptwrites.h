#pragma once

#include "vrcore/ipc/sharedblock.h"

/// For the only writer of some fields of a shared block, which keeps them in its own memory:
/// writes them again where another process wrote over them in place. The block is looked at
/// without the lock first, which is taken only once it reads wrong.
template <class Block, class IsWrittenIn, class WriteTo>
void KeepWritten(const CSharedBlock<Block>& block, IsWrittenIn&& isWrittenIn, WriteTo&& writeTo) {
    const Block* pUnlocked = block.GetUnlocked();
    if (!pUnlocked || isWrittenIn(*pUnlocked))
        return;
    if (const auto pState = block.Lock(); pState && !isWrittenIn(*pState))
        writeTo(*pState);
}
