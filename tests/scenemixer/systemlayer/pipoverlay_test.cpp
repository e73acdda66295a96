#include "scenemixer/systemlayer/pipoverlay.h"

#include "scenemixer/systemlayer/countingcamera.h"
#include "support/privatesystem.h"
#include "tandril/settings.h"
#include "tandril/system.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcore/ipc/sharedresourcenamespace.h"

#include <cstring>

using namespace vr;

namespace {

// Index 0 is the headset's in OpenVR, so the controller takes the next one.
constexpr TrackedDeviceIndex_t k_unController = 1;

/// A headset in use and a right-hand controller, which is never tracked. Answers nothing else.
class CHeadsetInUse final : public IVRSystem {
public:
    EDeviceActivityLevel GetTrackedDeviceActivityLevel(TrackedDeviceIndex_t) override {
        return DeviceActivityLevel_UserInteraction;
    }
    // The same role for whatever index is asked about, so k_unController needs no entry of its
    // own.
    ETrackedControllerRole GetControllerRoleForTrackedDeviceIndex(TrackedDeviceIndex_t) override {
        return TrackedControllerRole_RightHand;
    }
    void GetDeviceToAbsoluteTrackingPose(ETrackingUniverseOrigin, float,
                                         TrackedDevicePose_t* pPoses, uint32_t unCount) override {
        // A value-initialised pose has its valid flag false, so no device, the headset included,
        // has a usable pose. Exactly unCount entries are written.
        std::fill_n(pPoses, unCount, TrackedDevicePose_t{});
    }

    void GetRecommendedRenderTargetSize(uint32_t*, uint32_t*) override {}
    HmdMatrix44_t GetProjectionMatrix(EVREye, float, float) override { return {}; }
    void GetProjectionRaw(EVREye, float*, float*, float*, float*) override {}
    bool ComputeDistortion(EVREye, float, float, DistortionCoordinates_t*) override {
        return false;
    }
    bool ComputeDistortionBatched(EVREye, EVRDistortionChannel, bool, uint32_t,
                                  const DistortionCoordinate_t*, DistortionCoordinate_t*) override {
        return false;
    }
    // All zeros, which is not the identity: a point put through it would land on the origin.
    HmdMatrix34_t GetEyeToHeadTransform(EVREye) override { return {}; }
    bool GetTimeSinceLastVsync(float*, uint64_t*) override { return false; }
    int32_t GetLegacyAdapterIndex() override { return 0; }
    void GetDXGIOutputInfo(int32_t*) override {}
    void GetOutputDevice(uint64_t*, ETextureType, VkInstance_T*) override {}
    bool IsDisplayOnDesktop() override { return false; }
    bool SetDisplayVisibility(bool) override { return false; }
    HmdMatrix34_t GetSeatedZeroPoseToStandingAbsoluteTrackingPose() override { return {}; }
    HmdMatrix34_t GetRawZeroPoseToStandingAbsoluteTrackingPose() override { return {}; }
    uint32_t GetSortedTrackedDeviceIndicesOfClass(ETrackedDeviceClass, TrackedDeviceIndex_t*,
                                                  uint32_t, TrackedDeviceIndex_t) override {
        return 0;
    }
    void ApplyTransform(TrackedDevicePose_t*, const TrackedDevicePose_t*,
                        const HmdMatrix34_t*) override {}
    TrackedDeviceIndex_t GetTrackedDeviceIndexForControllerRole(ETrackedControllerRole) override {
        return k_unTrackedDeviceIndexInvalid;
    }
    ETrackedDeviceClass GetTrackedDeviceClass(TrackedDeviceIndex_t) override {
        return TrackedDeviceClass_Invalid;
    }
    bool IsTrackedDeviceConnected(TrackedDeviceIndex_t) override { return false; }
    // Like the other property getters here, this leaves the error argument unwritten, so a caller
    // sees whatever it had put there.
    bool GetBoolTrackedDeviceProperty(TrackedDeviceIndex_t, ETrackedDeviceProperty,
                                      ETrackedPropertyError*) override {
        return false;
    }
    float GetFloatTrackedDeviceProperty(TrackedDeviceIndex_t, ETrackedDeviceProperty,
                                        ETrackedPropertyError*) override {
        return 0;
    }
    int32_t GetInt32TrackedDeviceProperty(TrackedDeviceIndex_t, ETrackedDeviceProperty,
                                          ETrackedPropertyError*) override {
        return 0;
    }
    uint64_t GetUint64TrackedDeviceProperty(TrackedDeviceIndex_t, ETrackedDeviceProperty,
                                            ETrackedPropertyError*) override {
        return 0;
    }
    HmdMatrix34_t GetMatrix34TrackedDeviceProperty(TrackedDeviceIndex_t, ETrackedDeviceProperty,
                                                   ETrackedPropertyError*) override {
        return {};
    }
    uint32_t GetArrayTrackedDeviceProperty(TrackedDeviceIndex_t, ETrackedDeviceProperty,
                                           PropertyTypeTag, void*, uint32_t,
                                           ETrackedPropertyError*) override {
        return 0;
    }
    uint32_t GetStringTrackedDeviceProperty(TrackedDeviceIndex_t, ETrackedDeviceProperty, char*,
                                            uint32_t, ETrackedPropertyError*) override {
        return 0;
    }
    const char* GetPropErrorNameFromEnum(ETrackedPropertyError) override { return ""; }
    bool PollNextEvent(VREvent_t*, uint32_t) override { return false; }
    bool PollNextEventWithPose(ETrackingUniverseOrigin, VREvent_t*, uint32_t,
                               TrackedDevicePose_t*) override {
        return false;
    }
    bool PollNextEventWithPoseAndOverlays(ETrackingUniverseOrigin, VREvent_t*, uint32_t,
                                          TrackedDevicePose_t*, VROverlayHandle_t*) override {
        return false;
    }
    const char* GetEventTypeNameFromEnum(EVREventType) override { return ""; }
    HiddenAreaMesh_t GetHiddenAreaMesh(EVREye, EHiddenAreaMeshType) override { return {}; }
    bool ProjectHeadPointToEyes(HmdVector2_t*, HmdVector2_t*) override { return false; }
    bool ProjectHeadPoint(const HmdMatrix44_t*, HmdVector2_t*) override { return false; }
    bool GetControllerState(TrackedDeviceIndex_t, VRControllerState_t*, uint32_t) override {
        return false;
    }
    bool GetControllerStateWithPose(ETrackingUniverseOrigin, TrackedDeviceIndex_t,
                                    VRControllerState_t*, uint32_t, TrackedDevicePose_t*) override {
        return false;
    }
    void TriggerHapticPulse(TrackedDeviceIndex_t, uint32_t, uint16_t) override {}
    const char* GetButtonIdNameFromEnum(EVRButtonId) override { return ""; }
    const char* GetControllerAxisTypeNameFromEnum(EVRControllerAxisType) override { return ""; }
    bool IsInputAvailable() override { return true; }
    bool IsRuntimeDrawingControllers() override { return false; }
    bool ShouldApplicationPause() override { return false; }
    bool ShouldApplicationReduceRenderingWork() override { return false; }
    EVRFirmwareError PerformFirmwareUpdate(TrackedDeviceIndex_t) override {
        return VRFirmwareError_Failed;
    }
    void AcknowledgeQuit_Exiting() override {}
    uint32_t GetAppContainerFilePaths(char*, uint32_t) override { return 0; }
    const char* GetRuntimeVersion() override { return ""; }
    EVRInitError SetClientSdkVersion(uint32_t, uint32_t, uint32_t) override {
        return VRInitError_None;
    }
};

/// Every boolean setting is on: the camera, and its window on the controller.
class CAllOn final : public IVRSettings {
public:
    // The section and key are ignored, so a setting newly read by the overlay is on here too.
    bool GetBool(const char*, const char*, EVRSettingsError*) override { return true; }

    const char* GetSettingsErrorName(EVRSettingsError) override { return ""; }
    void SetBool(const char*, const char*, bool, EVRSettingsError*) override {}
    void SetInt32(const char*, const char*, int32_t, EVRSettingsError*) override {}
    void SetFloat(const char*, const char*, float, EVRSettingsError*) override {}
    void SetString(const char*, const char*, const char*, EVRSettingsError*) override {}
    int32_t GetInt32(const char*, const char*, EVRSettingsError*) override { return 0; }
    float GetFloat(const char*, const char*, EVRSettingsError*) override { return 0; }
    void GetString(const char*, const char*, char* pchValue, uint32_t unValueSize,
                   EVRSettingsError*) override {
        // Leaves an empty, terminated string, so that the caller never reads an unset buffer. With
        // a size of 0 there is no room even for the terminator.
        if (unValueSize > 0)
            *pchValue = '\0';
    }
    void RemoveSection(const char*, EVRSettingsError*) override {}
    void RemoveKeyInSection(const char*, const char*, EVRSettingsError*) override {}
};

// Owns all that the overlay talks to, so that each test starts with a fresh camera count and its
// own shared block.
class PictureInPicture : public support::PrivateSystem {
protected:
    PictureInPicture() {
        InitSharedResourceNamespaceForWatchdog();
        // The callback captures this and gives out pointers to members, so it may be used only
        // while the fixture lives.
        InitInterfaceContext(
            [this](const char* pchVersion) -> void* {
                // Compared by content, as equal version strings need not share an address. The
                // cast comes before the change to void*, so that the pointer is that of the
                // interface which the receiver will cast it back to.
                if (std::strcmp(pchVersion, IVRSystem_Version) == 0)
                    return static_cast<IVRSystem*>(&m_system);
                if (std::strcmp(pchVersion, IVRSettings_Version) == 0)
                    return static_cast<IVRSettings*>(&m_settings);
                return nullptr;
            },
            false);
        // EXPECT rather than ASSERT, because a fatal assertion returns from its function and
        // cannot be used in a constructor.
        EXPECT_TRUE(m_sharedState.Init());
    }
    // The destructor's body runs before the members are destroyed, so the context is emptied while
    // the system and settings still exist.
    ~PictureInPicture() override { ClearInterfaceContext(); }

    CHeadsetInUse m_system;
    CAllOn m_settings;
    /// Refuses the first ask.
    CCountingCamera m_camera{2};
    // Declared before m_overlay, which is constructed from it, and therefore destroyed after it.
    CSharedBlock<SystemLayerSharedState_t> m_sharedState;
    CVRPIPOverlay m_overlay{m_sharedState};
};

// A stream refused when the window is shown, as when the server was too slow to answer, is asked
// for again while the window stays shown, and given back once when it hides.
TEST_F(PictureInPicture, ARefusedStreamIsAskedForAgainWhileShownAndGivenBackWhenHidden) {
    // Fatal, since the counts below mean nothing if the overlay did not start.
    ASSERT_TRUE(m_overlay.Init(&m_camera));
    // The ask is made within this call, before any frame has run, and is the one that the camera
    // refuses.
    m_overlay.ShowOnDevice(k_unController);
    EXPECT_EQ(m_camera.m_nAsks, 1);
    // The frames are what bring about the second ask, so the condition runs one each time it is
    // tried. It ends at the ask that the camera grants, as 2 >= 2.
    EXPECT_TRUE(support::WaitFor([&] {
        m_overlay.RunFrame();
        return m_camera.m_nAsks == 2;
    })) << "the refused stream was never asked for again";
    for (int nFrame = 0; nFrame < 3; ++nFrame)
        m_overlay.RunFrame();
    EXPECT_EQ(m_camera.m_nAsks, 2) << "asked again for a stream that runs";

    // Hiding twice must release once: the second call finds no stream held. The refused ask adds
    // no release either.
    m_overlay.Hide();
    m_overlay.Hide();
    EXPECT_EQ(m_camera.m_nReleases, 1);

    // Hidden, it asks no more; shown again, at once.
    m_overlay.RunFrame();
    EXPECT_EQ(m_camera.m_nAsks, 2);
    // The third ask is granted too, so the overlay holds a stream again when it is shut down.
    m_overlay.ShowOnDevice(k_unController);
    EXPECT_EQ(m_camera.m_nAsks, 3);
    // Shut down while still shown, the overlay must give the stream back itself. Of three asks one
    // was refused, so two grants are matched by two releases.
    m_overlay.Shutdown();
    EXPECT_EQ(m_camera.m_nReleases, 2);
}

} // namespace
