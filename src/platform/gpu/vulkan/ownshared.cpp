/*
 * Adds and removes table entries under the lock that Find() takes; adding a handle again replaces
 * its entry.
 */
#include "gpu/vulkan/ownshared.h"

namespace gpu {

void COwnSharedResources::Add(SharedHandle_t hShared, CHoldable& holdable, IObject& object) {
    const std::scoped_lock lock(m_mutex);
    m_resources.insert_or_assign(hShared, Entry_t{&holdable, &object});
}

void COwnSharedResources::Remove(SharedHandle_t hShared) {
    const std::scoped_lock lock(m_mutex);
    m_resources.erase(hShared);
}

} // namespace gpu
