/*
 * Creates the shared manager lazily under a lock; while the resources interface is still missing
 * it returns null and tries again on the next call.
 */
#include "vrcommon/handpose/handanimresources.h"

#include "vrcommon/animation/animresourcemanager.h"
#include "vrcommon/context/interfacecontext.h"

#include <memory>
#include <mutex>

CAnimResourceManager* GetHandAnimResources() {
    static std::mutex s_mutex;
    static std::unique_ptr<CAnimResourceManager> s_pManager;
    const std::scoped_lock lock(s_mutex);
    if (!s_pManager) {
        if (vr::IVRResources* pResources = vr_internal::VRResources())
            s_pManager = std::make_unique<CAnimResourceManager>(*pResources);
    }
    return s_pManager.get();
}
