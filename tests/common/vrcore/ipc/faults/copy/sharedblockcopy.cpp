// A second copy of the code of shared blocks in the process that loads it, as the client library
// is in the compositor: it has its own statics, and finds the namespace as a client does.

#include "vrcore/ipc/ipcsharedstate.h"
#include "vrcore/ipc/sharedresourcenamespace.h"

#include <cstdint>
#include <optional>

namespace {

CVRIPCSharedState g_block;
std::optional<CVRIPCSharedStateLock> g_lock;

} // namespace

/// Takes the lock of a block that holds one number, on the calling thread, and writes the number.
/// False when the block could not be opened, or another process keeps it.
extern "C" [[gnu::visibility("default")]] bool
HoldBlockThroughThisCopy(const char* pchName, const char* pchMutexName, uint32_t unValue) {
    if (!g_block.IsValid() &&
        !(InitSharedResourceNamespaceClient() &&
          g_block.BInit(ESharedStateRole::Writer, sizeof(unValue), pchName, pchMutexName, false)))
        return false;
    g_lock.emplace(g_block);
    *static_cast<uint32_t*>(g_lock->GetPointer()) = unValue;
    return g_lock->IsHeld();
}

/// On the thread that holds it.
extern "C" [[gnu::visibility("default")]] void ReleaseBlockThroughThisCopy() {
    g_lock.reset();
}
