/*
 * Passes each step of a frame on to the one CFrameSync in m_p->pSync, which orders the copies,
 * carries the scene texture index and frame information, and times the GPU. EnsureSyncObjects
 * makes it from the first device that asks; until then the calls here do nothing or give 0 or
 * false. The members' mutex guards the pointer and stays held during each call, except for the
 * wait in AcquireSync.
 */
#include "appcore/compositor/textures/sharedtexturemembers.h"
#include "vrcore/tracing.h"

#include <algorithm>

// The first device wins: a later call with another device gets the same pSync, whose GetDevice()
// then differs from the argument. A failed creation leaves pSync null, so the next call tries
// again.
bool CSceneMixerSharedTextures::Members_t::EnsureSyncObjects(gpu::IDevice& device) {
    if (!pSync)
        pSync = CFrameSync::CreateSyncObjectsD3D11(device);
    return pSync != nullptr;
}

/// The keyed mutex comes free behind all the work of its own device, but knows nothing of
/// another's.
void CSceneMixerSharedTextures::Members_t::OrderBeforeRelease(gpu::IDevice& device) {
    // Uses pSync unchecked, so EnsureSyncObjects must have succeeded first.
    if (&device != &pSync->GetDevice())
        device.GetImmediateContext().WaitForIdle();
}

void CSceneMixerSharedTextures::AcquireSync() {
    std::unique_lock lock(m_p->mutex);
    // This copy keeps the object alive during the wait even if another thread drops m_p->pSync,
    // and the mutex is free meanwhile, so other calls are not held up behind the compositor.
    const std::shared_ptr<CFrameSync> pSync = m_p->pSync;
    lock.unlock();
    if (pSync)
        pSync->AcquireSync();
}

void CSceneMixerSharedTextures::AcquireSyncOnGpu() {
    if (const std::scoped_lock lock(m_p->mutex); m_p->pSync)
        m_p->pSync->AcquireSyncOnGpu();
}

void CSceneMixerSharedTextures::ReleaseSync() {
    if (const std::scoped_lock lock(m_p->mutex); m_p->pSync)
        m_p->pSync->ReleaseSync();
}

void CSceneMixerSharedTextures::TouchSyncTexture(void* pNativeTexture) {
    // The pointer must be a gpu::IObject, as the static cast checks nothing. Null, or an object
    // that is no texture, ends as null and makes the call do nothing.
    const auto* pTexture = dynamic_cast<gpu::ITexture*>(static_cast<gpu::IObject*>(pNativeTexture));
    const std::scoped_lock lock(m_p->mutex);
    if (pTexture && m_p->EnsureSyncObjects(pTexture->GetDevice()))
        m_p->OrderBeforeRelease(pTexture->GetDevice());
}

void CSceneMixerSharedTextures::SetSceneTextureIndex(const SceneTextureFrame_t& frame) {
    if (const std::scoped_lock lock(m_p->mutex); m_p->pSync)
        m_p->pSync->SetSceneTextureIndex(frame);
}

vr::SharedTextureHandle_t CSceneMixerSharedTextures::GetSyncTextureHandle() const {
    const std::scoped_lock lock(m_p->mutex);
    return m_p->pSync ? m_p->pSync->GetSyncHandle() : 0;
}

vr::SharedTextureHandle_t CSceneMixerSharedTextures::GetTextureIndexHandle() const {
    const std::scoped_lock lock(m_p->mutex);
    return m_p->pSync ? m_p->pSync->GetIndexHandle() : 0;
}

void CSceneMixerSharedTextures::CopyFrameInfo(vr::SharedTextureHandle_t ulFrameInfo,
                                              bool bKeepNewest) {
    if (const std::scoped_lock lock(m_p->mutex); m_p->pSync)
        m_p->pSync->CopyFrameInfo(ulFrameInfo, bKeepNewest);
}

bool CSceneMixerSharedTextures::ReadFrameInfo(std::span<std::byte, k_unFrameInfoSize> destination,
                                              bool bCurrent) {
    const std::scoped_lock lock(m_p->mutex);
    return m_p->pSync && m_p->pSync->ReadFrameInfo(destination, bCurrent);
}

void CSceneMixerSharedTextures::BeginFrameTiming() {
    if (const std::scoped_lock lock(m_p->mutex); m_p->pSync)
        m_p->pSync->GetTiming().BeginFrame(&m_p->pSync->GetContext());
}

void CSceneMixerSharedTextures::MarkTimingEvent(ETimingEvent eEvent) {
    // Indexed by the enum's value, so the order must follow ETimingEvent: Submit is 1 and picks
    // the second name.
    constexpr const char* k_names[] = {"Begin", "Submit", "End"};
    if (const std::scoped_lock lock(m_p->mutex); m_p->pSync)
        m_p->pSync->GetTiming().MarkEvent(uint32_t(eEvent), k_names[uint32_t(eEvent)]);
}

void CSceneMixerSharedTextures::EndFrameTiming() {
    if (const std::scoped_lock lock(m_p->mutex); m_p->pSync)
        m_p->pSync->GetTiming().EndFrame();
}

void CSceneMixerSharedTextures::GetFrameTiming(std::span<float> gpuMs) {
    VR_TRACE_SCOPE("CSceneMixerSharedTextures::GetFrameTiming", "%s", "");
    // Filled before the check, so that a caller without sync objects gets zeros and not its old
    // values.
    std::ranges::fill(gpuMs, 0.0f);
    if (const std::scoped_lock lock(m_p->mutex); m_p->pSync)
        m_p->pSync->GetTiming().GetDeltas(&m_p->pSync->GetContext(), gpuMs, true);
}

void CSceneMixerSharedTextures::Flush() {
    const std::scoped_lock lock(m_p->mutex);
    if (!m_p->pSync)
        return;
    // OpenGL's own work has finished by now: its copy waits for that.
    const char* pchApi = m_p->gl.IsOpen() ? "GL" : "D3D11";
    EtwWriteStringF("[Compositor Client] Flush (%s) - Begin", pchApi);
    m_p->pSync->GetContext().Flush();
    EtwWriteStringF("[Compositor Client] Flush (%s) - End", pchApi);
}

void CSceneMixerSharedTextures::FinishVulkanFrame() {
    const std::scoped_lock lock(m_p->mutex);
    // Flushes only where the sync objects live on the sharing device. If they were made on an
    // application's own device, or there is no sharing device, nothing is sent.
    if (m_p->pSync && &m_p->pSync->GetDevice() == m_p->pSharingDevice.Get())
        m_p->pSync->GetContext().Flush();
}
