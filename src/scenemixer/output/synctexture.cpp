/*
 * Locks and unlocks the keyed mutex of the texture shared with the application. Acquire opens the
 * texture if its handle changed and takes the mutex; Release gives it back, and the pointer to the
 * held mutex tells the two whether a pair is open.
 */
#include "scenemixer/output/synctexture.h"

#include "scenemixer/output/keyedmutex.h"
#include "vrcommon/vrrenderer/d3d11/sharedhandles.h"
#include "vrcore/threadwatchdog.h"
#include "vrcore/tracing.h"

void CSyncTexture::Acquire(uint64_t ulSharedHandle) {
    const CThreadWatchdogLocation location("CGraphicsDevice::AcquireSync");
    // Until Release, a second call is ignored even if it names another handle.
    if (m_pHeldKeyedMutex)
        return;

    if (ulSharedHandle != std::exchange(m_hSyncTexture, ulSharedHandle)) {
        // Cleared first, so that if opening fails Get() turns to the fallback and not to the
        // previous texture.
        m_pOpened = nullptr;
        OpenSharedResourceHandle(m_device, ulSharedHandle, m_pOpened);
    }
    m_pHeldKeyedMutex = Get() ? Get()->GetKeyedMutex() : nullptr;
    if (!m_pHeldKeyedMutex)
        return;

    EtwWriteString("[Compositor] Begin AcquireSync");
    // Its textures are read only once the application's copies into them have finished.
    m_bOwned = AcquireKeyedMutex(*m_pHeldKeyedMutex, k_handOverTimeout);
    EtwWriteString("[Compositor] End AcquireSync");
}

void CSyncTexture::Release() {
    const CThreadWatchdogLocation location("CGraphicsDevice::ReleaseSync");
    if (!m_pHeldKeyedMutex)
        return;

    EtwWriteString("[Compositor] Begin ReleaseSync");
    ReleaseKeyedMutex(*m_pHeldKeyedMutex);
    // Makes a repeated Release do nothing, including the one in the destructor.
    m_pHeldKeyedMutex = nullptr;
    m_bOwned = false;
    EtwWriteString("[Compositor] End ReleaseSync");
}
