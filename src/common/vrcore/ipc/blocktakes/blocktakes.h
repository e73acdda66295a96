#pragma once

#include "vrcore/ipc/blocktakes/threadslock.h"

#include <atomic>
#include <chrono>
#include <string_view>

namespace IPC {

/// How the threads of this process take one shared block.
struct SharedBlockTakes_t {
    std::atomic<bool> bStalled; ///< Another process kept it locked, as this process last found.
    /// Taken before the block's mutex and held as long, or as long as a copy is made. Any process
    /// of the user may write over the shared mutex's record, after which a second thread takes it
    /// as abandoned: this one keeps the threads of this process apart whatever is done to that.
    CThreadsLock threads;
    std::atomic<bool> bHeldLongLogged; ///< A thread of this process once held it too long.
};

/// The entry of the block of that name. A process holds one table, in this shared object, which
/// every copy of the IPC code in it finds: the compositor's own and that of the client library
/// that it loads see each other's holds. Another process has a table of its own.
///
/// Names too long, or past the table's end, share one entry: their stalls come and go together,
/// and their holds keep each other's threads waiting.
[[gnu::visibility("default")]] SharedBlockTakes_t& FindSharedBlockTakes(std::string_view sName);

/// Takes the block's lock of the threads of this process, as CThreadsLock::TryLockFor, and notes
/// it among those that the calling thread holds.
[[gnu::visibility("default")]] bool TakeBlockThreads(SharedBlockTakes_t& takes,
                                                     std::chrono::milliseconds timeout);
/// By the thread that took it.
[[gnu::visibility("default")]] void LetBlockThreadsGo(SharedBlockTakes_t& takes);

/// Lives as long as the calling thread waits for a block's mutex, which it does for a bounded
/// time: the other threads that wait for the blocks that it holds meanwhile, of whichever copy of
/// the IPC code, don't count that time against their own time-outs.
class [[nodiscard]] CHolderWaits {
public:
    [[gnu::visibility("default")]] CHolderWaits();
    [[gnu::visibility("default")]] ~CHolderWaits();

    CHolderWaits(const CHolderWaits&) = delete;
    CHolderWaits& operator=(const CHolderWaits&) = delete;
};

} // namespace IPC
