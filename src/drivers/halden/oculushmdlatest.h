#pragma once

#include "drivers/halden/headsettraits.h"
#include "drivers/halden/oculusdirectmode.h"
#include "drivers/halden/oculusstate.h"
#include "drivers/halden/playarea/eyedistancepublisher.h"
#include "drivers/halden/playarea/guardianplayarea.h"
#include "drivers/halden/playarea/headsampler.h"
#include "drivers/halden/playarea/recenterrelay.h"
#include "drivers/halden/playarea/tapdetector.h"

#include "os/library.h"

#include "tandril/driver.h"
#include "tandril/driverdevice.h"
#include "tandril/driverhost.h"
#include "tandril/driverinput.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

/// The outside maker's headset as the system's headset, for as long as the runtime has a session
/// for it. The provider publishes it once InitHeadsetDisplay has succeeded.
///
/// Threads: the server's threads activate it, read its display and call RunFrame; the
/// driver-direct thread calls what follows each present (UpdateAfterPresent); the sampling thread
/// only reads the session.
class COculusHmdLatest final : public vr::ITrackedDeviceServerDriver,
                               public vr::IVRDisplayComponent {
public:
    static constexpr char k_pchReplacementRuntime[] = "VirtualDesktop.LibOVRRT64_1.dll";

    COculusHmdLatest(COculusState& state, vr::IVRDriverContext* pContext);
    ~COculusHmdLatest();

    /// Takes the headset's display from the session's description. False without a ready session
    /// or when the description names no headset.
    bool InitHeadsetDisplay();
    const std::string& GetSerialNumber() const { return m_sSerialNumber; }
    /// Before a lost session is destroyed.
    void DestroyAllSwapTextureSetsOfAllProcesses() {
        m_directMode.DestroyAllSwapTextureSetsOfAllProcesses();
    }

    vr::EVRInitError Activate(vr::TrackedDeviceIndex_t unDevice) override;
    void Deactivate() override;
    void EnterStandby() override {}
    void* GetComponent(const char* pchVersion) override;
    void DebugRequest(const char*, char* pchResponse, uint32_t unResponseSize) override;
    vr::DriverPose_t GetPose() override;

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

    /// Once per server frame while the session is ready: the guardian every two seconds, its
    /// visibility, and the taps sampled since the last frame.
    void RunFrame();
    /// Stops sampling. The provider calls it before it deletes the headset.
    void Shutdown();

    // What the direct-mode component's PostPresent does around its own wait for the next frame:
    // first the replacement runtime's throttling, last the update from the newest tracking.

    /// Hands the scene's throttling to a replacement runtime that asks for it.
    void ThrottleReplacementRuntime(const vr::DriverDirectThrottling_t* pThrottling);
    /// The session's flags, recenter, eye distance and head pose after a present.
    void UpdateAfterPresent();

private:
    void SetupProperties();
    void WriteTypeProperties(const HeadsetTraits_t& traits);
    void WriteAudioDevices();
    void StartSampling();
    void SetupInputComponents();
    std::string ReadDriverConfigFolder() const;

    void UpdateFromTrackingState(const OvrTrackingState_t& tracking);
    void WriteSessionFlags(const OvrSessionStatus_t& status);
    void RefreshEyes();

    COculusState& m_state;
    vr::IVRDriverContext* m_pContext;
    vr::ITrackHubDriverHost* m_pHost;
    vr::IVRProperties* m_pProperties;
    vr::IVRDriverInput* m_pInput;
    COculusDirectMode m_directMode;

    std::string m_sSerialNumber;
    int32_t m_nHmdType = OvrHmd_None;
    OvrSizei_t m_displaySize{};

    std::atomic<vr::TrackedDeviceIndex_t> m_unDevice = vr::k_unTrackedDeviceIndexInvalid;
    vr::PropertyContainerHandle_t m_ulContainer = vr::k_ulInvalidPropertyContainer;
    /// Set once activation has made what follows; RunFrame and the updates wait for it.
    std::atomic<bool> m_bActivated = false;

    mutable std::mutex m_eyesMutex; ///< Guards the eyes and the render target size.
    OvrEyeRenderDesc_t m_eyes[OvrEye_Count] = {};
    OvrSizei_t m_recommendedSize{};

    std::atomic<bool> m_bHmdPresent = false;
    bool m_bHmdMounted = false; ///< Driver-direct thread only.
    vr::VRInputComponentHandle_t m_ulProximity = vr::k_ulInvalidInputComponentHandle;
    vr::VRInputComponentHandle_t m_ulTap = vr::k_ulInvalidInputComponentHandle;

    std::optional<CGuardianPlayArea> m_guardian;        ///< Server frame thread.
    std::optional<CRecenterRelay> m_recenter;           ///< Driver-direct thread.
    std::optional<CEyeDistancePublisher> m_eyeDistance; ///< Driver-direct thread.
    std::optional<CTapDetector> m_tapDetector;          ///< Server frame thread.
    std::unique_ptr<CHeadSampler> m_pSampler;

    /// The replacement runtime's copy stays loaded while its hook is kept.
    std::optional<os::CLibrary> m_replacementRuntime;
    using UpdateThrottling_t = void(const vr::DriverDirectThrottling_t*);
    UpdateThrottling_t* m_pfnUpdateThrottling = nullptr;
};
