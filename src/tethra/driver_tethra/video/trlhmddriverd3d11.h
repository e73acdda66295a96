#pragma once

#include "tethra/driver_tethra/devices/trlhmddriver.h"
#include "tethra/driver_tethra/video/itrlencoderheadset.h"
#include "tethra/driver_tethra/video/itrlencodesurface.h"
#include "tethra/driver_tethra/video/itrlframeencoder.h"
#include "tethra/driver_tethra/video/trlencodepasses.h"
#include "tethra/driver_tethra/video/trlswaptexturesets.h"
#include "tethra/driver_tethra/video/videoenc.h"

#include "gpu/device.h"

#include <array>
#include <atomic>
#include <memory>

/// The streamed headset with its GPU side: the device on which the compositor's frames arrive as
/// shared swap textures, the encode surface that converts each frame's layers into one YUV 4:2:0
/// texture in the encoder's layout, and the video encoder that the adapter's maker gives.
/// The direct-mode calls come from the compositor's present thread; the swap texture sets are
/// made under the present mutex.
class TRLHMDDriverD3D11 final : public TRLHMDDriver,
                                private ITRLEncoderHeadset,
                                private ITRLEncodeSurface {
public:
    /// Activation errors: no device, no usable encoder.
    static constexpr vr::EVRInitError k_eNoDevice = static_cast<vr::EVRInitError>(405);
    static constexpr vr::EVRInitError k_eNoEncoder = static_cast<vr::EVRInitError>(499);
    static constexpr uint32_t k_unFirstMakerVendorId = 4318;
    static constexpr uint32_t k_unSecondMakerVendorId = 4098;

    explicit TRLHMDDriverD3D11(ITRLDeviceSession& session);
    ~TRLHMDDriverD3D11() override;

    // vr::IVRDriverDirectModeComponent: the swap texture sets.
    void CreateSwapTextureSet(uint32_t unPid, const vr::SwapTextureSetDesc_t* pDesc,
                              vr::SwapTextureSet_t* pSet) override;
    void DestroySwapTextureSet(vr::SharedTextureHandle_t ulTexture) override;
    void DestroyAllSwapTextureSets(uint32_t unPid) override;

    vr::EVRInitError Activate(vr::TrackedDeviceIndex_t unObjectId) override;
    void Deactivate() override;
    bool ClampEncodeWidthForGpu(int32_t& nWidth) override;
    void WithHeadsetEncoder(const std::function<void(ITRLHeadsetEncoder&)>& use) override;
    void WithVideoEncoder(const std::function<void(ITRLVideoEncoder&)>& use) override;

    videoenc* GetEncoder() { return m_pVideoEnc.get(); }
    gpu::IDevice* GetDevice() { return m_pDevice.Get(); }
    uint32_t GetPhysicalGpuCount() const { return m_unPhysicalGpus; }
    /// The maker's task for each of its GPUs, every 1.5 s; the last call's result.
    int32_t PeriodicGpuTask() override;
    /// The texture that frames are composed into; null until it exists.
    gpu::ITexture* GetEncodeTexture() override { return m_passes.Target(); }

private:
    // ITRLEncoderHeadset.
    vr::IVRSettings& Settings() override { return m_session.Settings(); }
    vr::IVRPaths* Paths() override { return &m_session.Paths(); }
    float TestedBandwidth() const override { return TRLHMDDriver::TestedBandwidth(); }
    float DisplayFrequency() const override { return TRLHMDDriver::DisplayFrequency(); }
    bool Allows10Bit() const override { return Uses10Bit(); }
    bool IsFrameGazeTracked() const override { return TRLHMDDriver::IsFrameGazeTracked(); }
    ITRLEncoderSession* EncoderSession() override { return m_session.EncoderSession(); }

    // ITRLEncodeSurface.
    void AcquireSync(vr::SharedTextureHandle_t ulSyncTexture) override;
    void ReleaseSync() override;
    bool IsGpuBehind() override;
    void GetTextureSize(const TRLSwapTextureEntry_t& entry, uint32_t& unWidth,
                        uint32_t& unHeight) override;
    bool RenderLayer(uint32_t unLayer, bool bPrimary,
                     const TRLSwapTextureEntry_t* const (&entries)[4]) override;
    void ClearRenderState() override;
    void UpdateEncodeTarget() override;
    void SetShaderVariant(int32_t nLayoutMode) override;
    void CreateEncodeTextures() override;

    /// The one rule by which other threads reach the encoder.
    template <class Use>
    void UseEncoder(const Use& use);

    ITRLFrameEncoder* FrameEncoder() override {
        return dynamic_cast<ITRLFrameEncoder*>(m_pVideoEnc.get());
    }

    /// After the frame's work was sent: the fence counts it once the GPU has finished it.
    void CountFrameOnGpu();
    void EnumeratePhysicalGpus();
    void DeclareCompositorProcess();
    void WriteAdapterProperties(const gpu::AdapterDesc_t& adapter);
    std::unique_ptr<videoenc> MakeEncoder(const gpu::AdapterDesc_t& adapter);

    gpu::CRef<gpu::IDevice> m_pDevice;
    std::unique_ptr<videoenc> m_pVideoEnc; ///< Set and deleted under the present mutex.
    /// The same, for the encoder's own threads: set once it works, cleared before it goes.
    std::atomic<videoenc*> m_pLiveEncoder = nullptr;

    TRLEncodePasses m_passes;
    TRLSwapTextureSets m_swapSets;
    // The compositor's sync texture: the last handle seen, what it opened and its mutex while
    // this frame holds it.
    vr::SharedTextureHandle_t m_ulSyncHandle = 0;
    gpu::CRef<gpu::ITexture> m_pSyncTexture;
    gpu::IKeyedMutex* m_pHeldMutex = nullptr;
    /// Counts the frames whose work the GPU has finished, drawn or not; the present thread's own.
    gpu::CRef<gpu::IFence> m_pFramesDone;
    uint64_t m_ulFramesSent = 0;
    std::array<void*, 64> m_physicalGpus{};
    uint32_t m_unPhysicalGpus = 0;
};
