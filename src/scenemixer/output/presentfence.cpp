/*
 * Signals a shared fence, either through the GPU's queue or directly, and keeps the handle and
 * count that clients are shown. For the fence in use, Advance raises the target, SignalInUse
 * signals and records it, and Publish copies the result out. One mutex guards the opened fence and
 * another the count, and no method holds both at once.
 */
#include "scenemixer/output/presentfence.h"

bool CPresentFence::SignalAfterWork(uint64_t ulSharedHandle, uint64_t ulValue) {
    const gpu::CRef<gpu::IFence> pFence = Open(ulSharedHandle);
    return pFence && m_device.GetImmediateContext().Signal(*pFence, ulValue) == gpu::EResult::Ok;
}

bool CPresentFence::SignalNow(uint64_t ulSharedHandle, uint64_t ulValue) {
    const gpu::CRef<gpu::IFence> pFence = Open(ulSharedHandle);
    if (pFence)
        pFence->SetValue(ulValue);
    // Tells whether a fence was there to set.
    return bool(pFence);
}

void CPresentFence::Use(vr::SharedTextureHandle_t ulFence) {
    const std::scoped_lock lock(m_countMutex);
    m_ulHandle = ulFence;
    m_count = {};
}

vr::SharedTextureHandle_t CPresentFence::GetHandle() const {
    const std::scoped_lock lock(m_countMutex);
    return m_ulHandle;
}

PresentFenceCount_t CPresentFence::GetCount() const {
    const std::scoped_lock lock(m_countMutex);
    return m_count;
}

bool CPresentFence::Advance() {
    const std::scoped_lock lock(m_countMutex);
    // One value may be outstanding. From 5 and 5 the target becomes 6, and further calls return
    // false until 6 has been recorded as signalled.
    if (m_count.ulTarget != m_count.ulSignalled)
        return false;
    ++m_count.ulTarget;
    return true;
}

bool CPresentFence::SignalInUse(uint64_t ulValue) {
    // Works from a copy of the handle, so the count's lock is not held while the fence is opened
    // and signalled.
    const vr::SharedTextureHandle_t ulHandle = GetHandle();
    if (!SignalAfterWork(ulHandle, ulValue))
        return false;
    const std::scoped_lock lock(m_countMutex);
    // Unless another fence came meanwhile, whose values start again.
    if (m_ulHandle == ulHandle)
        m_count.ulSignalled = ulValue;
    return true;
}

void CPresentFence::Publish(CompositorSharedState_t& state) const {
    // A single lock for all three keeps one fence's values from going out with another's handle.
    const std::scoped_lock lock(m_countMutex);
    state.ulPresentFence = m_ulHandle;
    state.ulPresentFenceTarget = m_count.ulTarget;
    state.ulPresentFenceSignalled = m_count.ulSignalled;
}

gpu::CRef<gpu::IFence> CPresentFence::Open(uint64_t ulSharedHandle) {
    const std::scoped_lock lock(m_mutex);
    // The exchange stores the new handle and yields the old one, so the fence is reopened only
    // when they differ. Handle 0 drops it, and both signalling methods then return false.
    if (ulSharedHandle != std::exchange(m_hPresentFenceImported, ulSharedHandle)) {
        const auto hShared = static_cast<gpu::SharedHandle_t>(ulSharedHandle);
        m_pPresentFence = hShared ? m_device.OpenSharedFence(hShared) : nullptr;
    }
    // The caller gets its own reference, which stays valid if another thread switches the handle
    // after the unlock.
    return m_pPresentFence;
}
