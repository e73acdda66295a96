// A second copy of the os layer in the process that loads it, as a driver carries one in the
// server: it has statics of its own, and maps its blocks through them.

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
