#pragma once

#include "gpu/device.h"
#include "os/futex.h"

#include <string>

namespace gpu {

enum class ESharedKind : uint32_t { Buffer = 1, Texture, Fence };

/// Written once, before anybody else can see it.
struct SharedDescription_t {
    ESharedKind eKind{};
    uint32_t unMemoryType = 0;
    uint64_t ulMemorySize = 0;
    Uuid_t deviceUuid{};
    Uuid_t driverUuid{};
    BufferDesc_t buffer;
    TextureDesc_t texture;
};

/// Names something within one of the system's processes: the process id, over a local number.
constexpr uint64_t MakeProcessScopedId(uint32_t unProcessId, uint32_t unLocal) {
    return uint64_t{unProcessId} << 32 | unLocal;
}

constexpr uint32_t GetProcessOf(uint64_t ulScopedId) {
    return static_cast<uint32_t>(ulScopedId >> 32);
}

/// The state of a keyed mutex or of a fence.
struct SyncState_t {
    /// A mutex's owner: nobody, or somebody who ended holding it.
    static constexpr uint64_t k_ulFree = 0;
    static constexpr uint64_t k_ulAbandoned = MakeProcessScopedId(0, UINT32_MAX);

    std::atomic<uint64_t> ulOwner; ///< Of a mutex; see CKeyedMutex.
    std::atomic<uint64_t> ulValue; ///< A mutex's key, or a fence's counter.
    os::FutexWord changes;         ///< Raised after each change that somebody may wait for.

    void Announce() {
        ++changes;
        os::FutexWake(changes, os::k_nWakeAll);
    }
};

/// The entry of one handle in the run folder. It lives as long as any process holds the object.
struct SharedRecord_t {
    SharedDescription_t description;
    SyncState_t sync;
    /// The brokers that can hand out the memory; zero marks a free place.
    std::array<std::atomic<uint64_t>, 64> brokers;
};
static_assert(offsetof(SharedRecord_t, sync) == 112 && sizeof(SharedRecord_t) == 648);

/// The name of a handle's record among the shared objects of the run folder.
inline std::string GetRecordName(SharedHandle_t hShared) {
    return "gpu-handle-" + std::to_string(hShared);
}

} // namespace gpu
