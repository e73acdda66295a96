#pragma once

#include "tethra/driver_tethra/devices/trlhmddriver.h"
#include "tethra/driver_tethra/video/itrlencoderheadset.h"
#include "tethra/driver_tethra/video/videoenc.h"

#include "gpu/device.h"

#include <array>
#include <memory>

/// The streamed headset with its GPU side: the device on which the compositor's frames arrive,
/// and the video encoder that the adapter's maker gives.
class TRLHMDDriverD3D11 final : public TRLHMDDriver, private ITRLEncoderHeadset {
public:
    /// Activation errors: no device, no usable encoder.
    static constexpr vr::EVRInitError k_eNoDevice = static_cast<vr::EVRInitError>(405);
    static constexpr vr::EVRInitError k_eNoEncoder = static_cast<vr::EVRInitError>(499);
    static constexpr uint32_t k_unFirstMakerVendorId = 4318;
    static constexpr uint32_t k_unSecondMakerVendorId = 4098;

    explicit TRLHMDDriverD3D11(ITRLDeviceSession& session) : TRLHMDDriver(session) {}
    ~TRLHMDDriverD3D11() override;

    vr::EVRInitError Activate(vr::TrackedDeviceIndex_t unObjectId) override;
    void Deactivate() override;
    bool ClampEncodeWidthForGpu(int32_t& nWidth) override;
    ITRLHeadsetEncoder* VideoEncoder() override { return m_pVideoEnc.get(); }
    ITRLVideoEncoder* GetVideoEncoder() override { return m_pVideoEnc.get(); }

    videoenc* GetEncoder() { return m_pVideoEnc.get(); }
    gpu::IDevice* GetDevice() { return m_pDevice.Get(); }
    uint32_t GetPhysicalGpuCount() const { return m_unPhysicalGpus; }
    /// The maker's task for each of its GPUs, every 1.5 s; the last call's result.
    int32_t PeriodicGpuTask();

private:
    // ITRLEncoderHeadset.
    vr::IVRSettings& Settings() override { return m_session.Settings(); }
    vr::IVRPaths* Paths() override { return &m_session.Paths(); }
    float TestedBandwidth() const override { return 0; }
    float DisplayFrequency() const override { return TRLHMDDriver::DisplayFrequency(); }
    bool Allows10Bit() const override { return Uses10Bit(); }
    ITRLEncoderSession* EncoderSession() override { return m_session.EncoderSession(); }

    void EnumeratePhysicalGpus();
    void DeclareCompositorProcess();
    void WriteAdapterProperties(const gpu::AdapterDesc_t& adapter);
    std::unique_ptr<videoenc> MakeEncoder(const gpu::AdapterDesc_t& adapter);

    gpu::CRef<gpu::IDevice> m_pDevice;
    std::unique_ptr<videoenc> m_pVideoEnc;
    std::array<void*, 64> m_physicalGpus{};
    uint32_t m_unPhysicalGpus = 0;
};
