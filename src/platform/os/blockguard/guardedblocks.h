#pragma once

#include "os/layercopy.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace os {

/// How a shared block is made anew once another process has cut its file short.
struct BlockRemake_t {
    /// Runs once, in the process that remakes the block, on its zeroed memory of full size.
    std::function<void(void*)> initialize;
    /// Wakes whoever sleeps on the block's words. Runs once, in the process that remakes the
    /// block, on the remade block.
    std::function<void(void*)> wake;
    /// Runs in each holder that lost its pages, once the block is mapped again: takes what this
    /// process wrote to the pages that stood in over into the block, and wakes who sleeps on them.
    /// The stand-in pages are dropped after it.
    std::function<void(void* pStandIn, void* pBlock)> carryOver;
    /// Runs in each holder once the block is whole again after another process cut its file short
    /// or grew it, on the watcher thread: writes again what this process keeps in the block. It
    /// may not guard, unguard or remake a block.
    std::function<void(void* pBlock)> republish;
};

/// Keeps the shared blocks that this process maps alive when another process shrinks their files,
/// as any process of the same user can. A read or write beyond the new end would raise SIGBUS;
/// instead the block's mapping is replaced by zero pages, the block is marked damaged, and the
/// process goes on. A watcher thread notices the cut, in the signal's wake or by the folder's
/// notifications (a cut within the last page raises no signal), grows the file back to the block's
/// size and maps it again at the same address, so every pointer into it stays good. Of all its
/// holders one remakes the block, zeroed and initialized; the others find it remade. Each holder
/// logs a damaged block once. Growing a file harms nobody and changes nothing.
///
/// The stand-in pages are shared memory of their own, so that what the process wrote there, an
/// event's Set for one, can be carried over, and who slept on them be woken after the block is
/// mapped again, when nobody can fall asleep on them any more.
///
/// A process has one trap and one watcher, in a shared object of their own, which every copy of
/// this layer in the process finds: a block that a plug-in's copy mapped is guarded like the
/// program's own. What a copy guards and its report go when it is unloaded (see ForgetCopy).
///
/// A SIGBUS outside every guarded block goes on to the handler that was there before.
class [[gnu::visibility("default")]] CGuardedBlocks {
public:
    /// Receives each line about a damaged block, from the watcher thread, without a line end.
    using Report_t = std::function<void(std::string_view svLine)>;

    static constexpr int k_nNotGuarded = -1;

    /// The file at sPath is mapped at pData. Answers the guard's number, or k_nNotGuarded when no
    /// more blocks can be guarded or the file is gone.
    static int Guard(void* pData, size_t unSize, bool bWritable, const std::string& sPath,
                     LayerCopy_t copy = ThisLayerCopy());

    /// Before the memory is unmapped.
    static void Unguard(int nGuard);

    static void SetRemake(int nGuard, BlockRemake_t remake);

    /// Since the block was cut, until it is mapped again.
    static bool IsDamaged(int nGuard);

    /// How often this process found the block's file cut short or grown by another process,
    /// counted once the block is whole again. Where it moves, whoever publishes in the block
    /// writes it again, as a remade block holds only what its initializer wrote. Lock-free.
    static unsigned ChangeCount(int nGuard);

    /// Each copy of the layer may give one; the first that is still loaded is told. Without any,
    /// damage is repaired in silence.
    static void SetReport(Report_t report, LayerCopy_t copy = ThisLayerCopy());

    /// Unguards what the copy still guards, and drops its report.
    static void ForgetCopy(LayerCopy_t copy);

    /// For a crash handler that takes the place of the guard's: true when the fault lay in a
    /// guarded block, which the faulting instruction now finds mapped. Fit for a signal handler.
    static bool HandleFault(int nSignal, const void* pSignalInfo);
};

} // namespace os
