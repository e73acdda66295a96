#pragma once

#include <atomic>
#include <string_view>

namespace IPC {

/// How the threads of this process take one shared block.
struct SharedBlockTakes_t {
    std::atomic<bool> bStalled; ///< Another process kept it locked, as this process last found.
    std::atomic<int> nHeld;     ///< By threads of this process, whose holds are short.
    /// Threads of this process that are deciding on a copy or making one. A copier counts itself
    /// before it looks at nHeld, and a new holder counts itself before it waits for nCopying to
    /// fall to 0: one of the two always sees the other.
    std::atomic<int> nCopying;
};

/// The entry of the block of that name. A process holds one table, in this shared object, which
/// every copy of the IPC code in it finds: the compositor's own and that of the client library
/// that it loads see each other's holds. Another process has a table of its own.
///
/// Names too long, or past the table's end, share one entry: their stalls come and go together.
[[gnu::visibility("default")]] SharedBlockTakes_t& FindSharedBlockTakes(std::string_view sName);

} // namespace IPC
