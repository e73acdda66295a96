/*
 * Opens a shared resource's record read-only and takes the process out of its owner word. No
 * record, one smaller than the structure, or an owner without a process gives nothing.
 */
#include "support/gpu/mutexowner.h"

#include "gpu/sharing/sharedrecord.h"
#include "os/sharedmemory.h"

namespace support {

std::optional<uint32_t> FindMutexOwner(gpu::SharedHandle_t hShared) {
    const auto record = os::CSharedMemory::Open(gpu::GetRecordName(hShared), os::EAccess::ReadOnly);
    if (!record || record->Size() < sizeof(gpu::SharedRecord_t))
        return std::nullopt;
    const uint64_t ulOwner = static_cast<const gpu::SharedRecord_t*>(record->Data())->sync.ulOwner;
    // An abandoned mutex names no process.
    if (const uint32_t unProcessId = gpu::GetProcessOf(ulOwner))
        return unProcessId;
    return std::nullopt;
}

} // namespace support
