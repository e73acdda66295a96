/*
 * Paces an application's frames against the compositor by means of GPU objects that both can open.
 * A keyed mutex is acquired either on the calling thread or as a wait queued on the device, and
 * ReleaseSync ends both kinds. While it is held, the index of the texture in use goes to the
 * compositor through a constant buffer. The compositor's frame information comes back through two
 * staging copies, so that the newest and the one before can be read by the CPU. m_bHeld ties the
 * paths together, since it decides whether an acquire or release does anything.
 */
#include "appcore/compositor/textures/framesync.h"

#include "vrcommon/vrrenderer/d3d11/sharedhandles.h"
#include "vrcore/tracing.h"

#include <cstring>

namespace {

// Acquire and release use the same key, so the mutex works as a plain lock and not as a turn
// passed between keys.
constexpr uint64_t k_ulKey = 0;
// One more than the last event's value, so End has to stay the highest enumerator: with End at 3,
// four events are needed.
constexpr uint32_t k_unTimingEvents = uint32_t(ETimingEvent::End) + 1;
constexpr uint32_t k_unFrameInfoSize = CSceneMixerSharedTextures::k_unFrameInfoSize;

// The compositor holds the mutex only while it composes a frame. One that holds it for longer has
// hung, and the application goes on without the mutex rather than hang with it.
constexpr gpu::Timeout_t k_acquireTimeout = std::chrono::seconds(1);

void TraceFailure(const char* pchCall, gpu::EResult eResult) {
    if (eResult == gpu::EResult::Ok)
        return;
    EtwWriteStringF("[Compositor Client] !!!! %s FAILED with %s", pchCall,
                    eResult == gpu::EResult::InvalidCall ? "E_FAIL"
                    : eResult == gpu::EResult::Abandoned ? "WAIT_ABANDONED"
                    : eResult == gpu::EResult::Timeout   ? "WAIT_TIMEOUT"
                                                         : "unknown hr");
}

} // namespace

// Null when either shared object could not be created. The destructor then still calls
// ReleaseSync, which must not touch the missing texture; it returns early because m_bHeld is not
// set until the acquire at the end.
std::unique_ptr<CFrameSync> CFrameSync::CreateSyncObjectsD3D11(gpu::IDevice& device) {
    std::unique_ptr<CFrameSync> pSync(new CFrameSync);
    pSync->m_pSyncTexture =
        device.CreateTexture({.unWidth = 1,
                              .unHeight = 1,
                              .eFormat = gpu::EFormat::R8G8B8A8_Typeless,
                              .unBindFlags = gpu::Bind_ShaderResource | gpu::Bind_RenderTarget,
                              .unMiscFlags = gpu::Misc_SharedKeyedMutex});
    pSync->m_pTextureIndex = device.CreateBuffer({.unSize = sizeof(m_textureIndex),
                                                  .unBindFlags = gpu::Bind_ConstantBuffer,
                                                  .unMiscFlags = gpu::Misc_Shared});
    if (!pSync->m_pSyncTexture || !pSync->m_pTextureIndex)
        return nullptr;
    pSync->m_timing.Init(&device, k_unTimingEvents, "Compositor Client");
    pSync->AcquireSync();
    return pSync;
}

// Blocks the calling thread for up to a second. Calls do not nest: a second one while the mutex is
// held does nothing, and one ReleaseSync ends both.
void CFrameSync::AcquireSync() {
    if (m_bHeld)
        return;
    EtwWriteString("[Compositor Client] Begin AcquireSync");
    const gpu::EResult eResult =
        m_pSyncTexture->GetKeyedMutex()->AcquireSync(k_ulKey, k_acquireTimeout);
    TraceFailure("AcquireSync", eResult);
    // An abandoned mutex still passes to the new owner, so it counts as held and has to be
    // released. After a timeout the flag stays false, and ReleaseSync leaves the mutex alone.
    m_bHeld = eResult == gpu::EResult::Ok || eResult == gpu::EResult::Abandoned;
    EtwWriteString("[Compositor Client] End AcquireSync");
}

void CFrameSync::AcquireSyncOnGpu() {
    // The flag is claimed before the mutex is really owned, so that a second call queues no second
    // wait and ReleaseSync knows that there is one to wait for.
    if (m_bHeld.exchange(true))
        return;
    EtwWriteString("[Compositor Client] Begin AcquireSync");
    // Has to precede the queueing, because the callback may run and clear it before
    // WaitForExternal returns.
    m_bAcquiring = true;
    GetContext().WaitForExternal(
        [this, giveUp = os::CDeadline(k_acquireTimeout)](gpu::Timeout_t timeout) {
            return ContinueAcquire(timeout, giveUp);
        });
}

bool CFrameSync::ContinueAcquire(gpu::Timeout_t timeout, const os::CDeadline& giveUp) {
    const gpu::EResult eResult = m_pSyncTexture->GetKeyedMutex()->AcquireSync(k_ulKey, timeout);
    // A try that times out before the deadline leaves both flags set, as the acquisition is still
    // under way.
    if (eResult == gpu::EResult::Timeout && !giveUp.HasPassed())
        return false;
    TraceFailure("AcquireSync", eResult);
    EtwWriteString("[Compositor Client] End AcquireSync");
    if (eResult == gpu::EResult::Timeout)
        m_bHeld = false;

    // The flag changes under the lock, or a waiter that had just tested it and was about to sleep
    // could miss the notification.
    const std::scoped_lock lock(m_acquireMutex);
    m_bAcquiring = false;
    m_acquireEnded.notify_all();
    return true;
}

void CFrameSync::WaitForAcquire() {
    std::unique_lock lock(m_acquireMutex);
    m_acquireEnded.wait(lock, [this] { return !m_bAcquiring; });
}

void CFrameSync::ReleaseSync() {
    // The exchange lets one caller through when several release at the same time.
    if (!m_bHeld.exchange(false))
        return;
    // After AcquireSyncOnGpu the device may not have reached its wait yet, and a release now would
    // come ahead of the acquisition that it belongs to.
    WaitForAcquire();
    EtwWriteString("[Compositor Client] Begin ReleaseSync");
    TraceFailure("ReleaseSync", m_pSyncTexture->GetKeyedMutex()->ReleaseSync(k_ulKey));
    EtwWriteString("[Compositor Client] End ReleaseSync");
}

void CFrameSync::SetSceneTextureIndex(const SceneTextureFrame_t& frame) {
    EtwWriteStringF(
        "[Compositor Client] SceneTextureIndex=%d Id=%d Target=%d Predicted=%d Flags=(%d|%d)",
        frame.unIndex, frame.unFrameId, frame.unTargetVsyncId, frame.unPredictedVsyncId,
        frame.eyes[0].eFlags, frame.eyes[1].eFlags);
    BuildTextureIndexEntry(m_textureIndex, frame);
    GetContext().UpdateBuffer(*m_pTextureIndex, 0, std::as_bytes(std::span(&m_textureIndex, 1)));
}

// Runs when the handle changes and not with each frame, so a handle that fails to open is not
// tried again until another one arrives.
void CFrameSync::OpenFrameInfo() {
    if (!OpenSharedResourceHandle(GetDevice(), m_ulFrameInfo, m_pFrameInfo)) {
        if (m_ulFrameInfo)
            LogWithLevel(LogLevel_Error, "Failed to open frame info buffer (D3D11)!\n");
        return;
    }
    // The copies do not depend on the handle, so those made for an earlier buffer are used again.
    for (gpu::CRef<gpu::IBuffer>& pCopy : m_frameInfoCopies) {
        if (!pCopy)
            pCopy = GetDevice().CreateBuffer({.unSize = k_unFrameInfoSize,
                                              .eUsage = gpu::EUsage::Staging,
                                              .unCpuAccessFlags = gpu::CpuAccess_Read});
        if (!pCopy) {
            LogWithLevel(LogLevel_Error, "Failed to create readable frame info buffer (D3D11)!\n");
            // Dropping the source makes CopyFrameInfo skip its copy. While m_pFrameInfo is set,
            // both copies therefore exist.
            m_pFrameInfo = nullptr;
            return;
        }
    }
}

void CFrameSync::CopyFrameInfo(vr::SharedTextureHandle_t ulFrameInfo, bool bKeepNewest) {
    if (std::exchange(m_ulFrameInfo, ulFrameInfo) != ulFrameInfo)
        OpenFrameInfo();
    if (!m_pFrameInfo)
        return;
    // With frame 7 in front and 6 behind, the swap puts 7 behind and frame 8 then overwrites 6 in
    // front. Without the swap, 8 overwrites 7 and 6 stays behind.
    if (bKeepNewest)
        std::swap(m_frameInfoCopies.front(), m_frameInfoCopies.back());
    GetContext().CopyBufferRegion(*m_frameInfoCopies.front(), 0, *m_pFrameInfo, 0,
                                  k_unFrameInfoSize);
}

// On failure the destination is left as it was. The rear copy has contents to give once a filled
// front one has been swapped there.
bool CFrameSync::ReadFrameInfo(std::span<std::byte, k_unFrameInfoSize> destination, bool bCurrent) {
    const auto& pCopy = bCurrent ? m_frameInfoCopies.front() : m_frameInfoCopies.back();
    gpu::Mapped_t mapped;
    if (!pCopy || GetContext().Map(*pCopy, 0, gpu::EMapType::Read, mapped) != gpu::EResult::Ok)
        return false;
    std::memcpy(destination.data(), mapped.pData, destination.size());
    GetContext().Unmap(*pCopy, 0);
    return true;
}
