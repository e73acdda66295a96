// A second copy of the os layer in the process that loads it, as a driver carries one in the
// server: it has statics of its own, and maps its blocks through them.

#include "os/namedmutex.h"
#include "os/process.h"
#include "os/sharedmemory.h"

#include <vector>

namespace {

std::vector<os::CSharedMemory> g_blocks;

} // namespace

/// The block of that name, made or opened through this copy and held until it is unloaded; null
/// when it could not be mapped.
extern "C" [[gnu::visibility("default")]] std::byte* MapBlockThroughThisCopy(const char* pchName,
                                                                             size_t unSize) {
    auto block = os::CSharedMemory::OpenOrCreate(pchName, unSize);
    if (!block)
        return nullptr;
    g_blocks.push_back(*std::move(block));
    return g_blocks.back().Bytes().data();
}

/// Locks and unlocks the named mutex through this copy, as a plug-in's call into its own code
/// does; false when it could not be made or locked.
extern "C" [[gnu::visibility("default")]] bool LockMutexThroughThisCopy(const char* pchName) {
    auto mutex = os::CNamedMutex::OpenOrCreate(pchName);
    return mutex && mutex->Lock() == os::ELockResult::Locked && mutex->Unlock();
}

/// Starts the program with one argument through this copy and lets it go; 0 when it could not
/// be started.
extern "C" [[gnu::visibility("default")]] uint32_t SpawnThroughThisCopy(const char* pchProgram,
                                                                        const char* pchArgument) {
    const auto process = os::CProcess::Spawn({.arguments = {pchProgram, pchArgument}});
    return process ? process->Id() : 0;
}
