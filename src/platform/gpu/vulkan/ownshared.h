#pragma once

#include "gpu/vulkan/holdable.h"

#include <mutex>
#include <unordered_map>

namespace gpu {

/// The shared buffers and textures that a device made, by handle, so that the device opens its
/// own as the very object: on a GPU whose memory is the process's, an import of the memory maps
/// all of it a second time. An entry does not keep its resource alive; the resource removes it.
class COwnSharedResources {
public:
    void Add(SharedHandle_t hShared, CHoldable& holdable, IObject& object);
    void Remove(SharedHandle_t hShared);

    /// A new reference to the resource of the handle, unless it is of another kind or is going.
    template <typename Resource>
    CRef<Resource> Find(SharedHandle_t hShared) {
        const std::scoped_lock lock(m_mutex);
        const auto found = m_resources.find(hShared);
        auto* pResource =
            found != m_resources.end() ? dynamic_cast<Resource*>(found->second.pObject) : nullptr;
        // The last hold may just have gone, and the resource's end be waiting for the lock.
        if (!pResource || !found->second.pHoldable->TryHold())
            return nullptr;
        CRef<Resource> pFound(pResource);
        found->second.pHoldable->Unhold();
        return pFound;
    }

private:
    struct Entry_t {
        CHoldable* pHoldable;
        IObject* pObject;
    };

    std::mutex m_mutex;
    std::unordered_map<SharedHandle_t, Entry_t> m_resources;
};

} // namespace gpu
