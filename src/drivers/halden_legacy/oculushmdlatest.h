#pragma once

#include "drivers/halden_legacy/oculuscameratransformdriver.h"
#include "drivers/halden_legacy/oculuslegacydirect.h"

#include "outside/libovrlegacy.h"

#include "tandril/driverdevice.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace vr {
class IVRProperties;
class ITrackHubDriverHost;
} // namespace vr

/// The older runtime's headset as the system's headset, with its panel, its direct mode and its
/// tracking camera, which it adds once the runtime tracks the camera.
///
/// Its poses come from an update thread every 2 ms until the first frame is presented, and from
/// then on once for each presented frame, on the frame thread.
class COculusHmdLatest final : public vr::ITrackedDeviceServerDriver,
                               public vr::IVRDisplayComponent,
                               public vr::IVRDriverDirectModeComponent {
public:
    COculusHmdLatest(vr::ITrackHubDriverHost* pHost, vr::IVRProperties* pProperties);
    ~COculusHmdLatest();

    /// The session, the headset's description, tracking and direct mode. False, with its line in
    /// the log, when any of them fails.
    bool Init();
    /// Ends the threads and the camera, and then the session.
    void Shutdown();
    const std::string& GetSerialNumber() const { return m_sSerialNumber; }

    // The device.
    vr::EVRInitError Activate(vr::TrackedDeviceIndex_t unDevice) override;
    void Deactivate() override;
    void EnterStandby() override {}
    void* GetComponent(const char* pchComponentNameAndVersion) override;
    void DebugRequest(const char*, char* pchResponse, uint32_t unResponseSize) override;
    vr::DriverPose_t GetPose() override;

    // The panel.
    void GetWindowBounds(int32_t* pnX, int32_t* pnY, uint32_t* punWidth,
                         uint32_t* punHeight) override;
    bool IsDisplayOnDesktop() override { return false; }
    bool IsDisplayRealDisplay() override { return true; }
    void GetRecommendedRenderTargetSize(uint32_t* punWidth, uint32_t* punHeight) override;
    void GetEyeOutputViewport(vr::EVREye eEye, uint32_t* punX, uint32_t* punY, uint32_t* punWidth,
                              uint32_t* punHeight) override;
    void GetProjectionRaw(vr::EVREye eEye, float* pflLeft, float* pflRight, float* pflTop,
                          float* pflBottom) override;
    vr::DistortionCoordinates_t ComputeDistortion(vr::EVREye eEye, float flU, float flV) override;
    bool ComputeInverseDistortion(vr::EVREye, vr::EVRDistortionChannel, float, float,
                                  vr::DistortionCoordinate_t*) override {
        return false;
    }

    // Direct mode.
    void CreateSwapTextureSet(uint32_t unPid, const vr::SwapTextureSetDesc_t* pDesc,
                              vr::SwapTextureSet_t* pSet) override;
    void DestroySwapTextureSet(vr::SharedTextureHandle_t ulTexture) override;
    void DestroyAllSwapTextureSets(uint32_t unPid) override;
    void GetNextSwapTextureSetIndex(const vr::SharedTextureHandle_t (&rulTextures)[2],
                                    uint32_t (&runIndices)[2]) override;
    void SubmitLayer(const vr::DriverDirectEye_t (&eyes)[2]) override;
    void Present(vr::SharedTextureHandle_t ulSyncTexture) override;
    void PostPresent(const vr::DriverDirectThrottling_t*) override {}
    void GetFrameTiming(vr::DriverDirectFrameTiming_t* pTiming) override {
        pTiming->unReprojectionFlags = 0;
    }

private:
    class CUpdateThread;

    /// The headset's pose, and the camera's once it is tracked, to the server.
    void PublishPoses();
    vr::DriverPose_t HeadsetPoseFrom(const OvrLegacyTrackingState_t& state) const;
    void AddCameraIfTracked(const OvrLegacyTrackingState_t& state);
    void StopUpdateThread();

    vr::ITrackHubDriverHost* m_pHost;
    vr::IVRProperties* m_pProperties;
    std::atomic<vr::TrackedDeviceIndex_t> m_unDevice = vr::k_unTrackedDeviceIndexInvalid;
    std::unique_ptr<CUpdateThread> m_pUpdateThread;
    std::mutex m_updateThreadMutex; ///< Over m_pUpdateThread, which two threads may stop.
    std::mutex m_publishMutex;      ///< One pass of PublishPoses at a time.

    OvrSession_t m_session = nullptr;
    uint64_t m_ulAdapterLuid = 0;
    OvrLegacyHmdDesc_t m_desc{};
    std::string m_sSerialNumber;
    OvrLegacyEyeRenderDesc_t m_eyeRenderDescs[OvrEye_Count]{};
    std::unique_ptr<COculusCameraTransformDriver> m_pCamera;
    COculusLegacyDirect m_direct;
};
