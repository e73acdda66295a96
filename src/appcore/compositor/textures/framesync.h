#pragma once

#include "appcore/compositor/textures/scenemixersharedtextures.h"
#include "os/clock.h"
#include "vrcommon/vrrenderer/d3d11/gputiming.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

/// The small GPU objects that pace an application against the compositor, on the device of its
/// first eye texture: the sync texture's keyed mutex, the texture index, the compositor's frame
/// information and the frame's timestamps.
class CFrameSync {
public:
    /// It holds the new mutex, so that the first frame's copies are covered like any later one's.
    static std::unique_ptr<CFrameSync> CreateSyncObjectsD3D11(gpu::IDevice& device);
    ~CFrameSync() { ReleaseSync(); }

    gpu::IDevice& GetDevice() const { return m_pSyncTexture->GetDevice(); }
    gpu::IContext& GetContext() const { return GetDevice().GetImmediateContext(); }
    gpu::SharedHandle_t GetSyncHandle() const { return m_pSyncTexture->GetSharedHandle(); }
    gpu::SharedHandle_t GetIndexHandle() const { return m_pTextureIndex->GetSharedHandle(); }
    CGpuTiming& GetTiming() { return m_timing; }

    /// Uses no context, so it needs no lock of the owner's. Both give up after a second, and then
    /// the frame goes on without the mutex.
    void AcquireSync();
    /// Returns at once: it is the device's later work that waits for the mutex.
    void AcquireSyncOnGpu();
    /// Waits until the mutex has been acquired, if that is still under way.
    void ReleaseSync();

    void SetSceneTextureIndex(const SceneTextureFrame_t& frame);
    void CopyFrameInfo(vr::SharedTextureHandle_t ulFrameInfo, bool bKeepNewest);
    bool
    ReadFrameInfo(std::span<std::byte, CSceneMixerSharedTextures::k_unFrameInfoSize> destination,
                  bool bCurrent);

private:
    CFrameSync() = default;
    void OpenFrameInfo();
    /// On the device's thread. False when the time ran out, but not yet the time to give up.
    bool ContinueAcquire(gpu::Timeout_t timeout, const os::CDeadline& giveUp);
    void WaitForAcquire();

    gpu::CRef<gpu::ITexture> m_pSyncTexture;
    std::atomic<bool> m_bHeld = false;

    std::mutex m_acquireMutex;
    std::condition_variable m_acquireEnded;
    bool m_bAcquiring = false;

    SceneTextureIndexConstantBuffer_t m_textureIndex{};
    gpu::CRef<gpu::IBuffer> m_pTextureIndex;

    vr::SharedTextureHandle_t m_ulFrameInfo = 0;
    gpu::CRef<gpu::IBuffer> m_pFrameInfo;
    std::array<gpu::CRef<gpu::IBuffer>, 2> m_frameInfoCopies; ///< The newest first.

    CGpuTiming m_timing;
};
