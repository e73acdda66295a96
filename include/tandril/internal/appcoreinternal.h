#pragma once

#include "tandril/applicationenums.h"
#include "tandril/errors.h"
#include "tandril/events.h"
#include "tandril/initerror.h"
#include "tandril/internal/trackingrecords.h"
#include "tandril/textures.h"
#include "tandril/tracking.h"

#include <compare>
#include <cstdint>
#include <string>
#include <vector>

class CLegacyInput;

namespace Json {
class Value;
}

namespace vr {

class IVRDriverManager;
class IVRIPCResourceManagerClient;
class IVRPaths;
class IVRProperties;
class IVRRenderModels;
class IVRResources;
class IVRSettings;
class IVRSystem;

struct SdkVersion_t {
    uint32_t unMajor;
    uint32_t unMinor;
    uint32_t unBuild;

    auto operator<=>(const SdkVersion_t&) const = default;
};

enum EGpuVendor : int32_t {
    GpuVendor_Unknown = 0,
    GpuVendor_Nvidia = 1,
    GpuVendor_Amd = 2,
};

/// Whether the graphics driver is new enough for something.
struct GpuDriverRequirement_t {
    bool bMet;
    char rchRequiredVersion[1024];
};

struct GpuCapabilities_t {
    EGpuVendor eVendor;
    char rchDriverVersion[1024];
    GpuDriverRequirement_t headset;
    GpuDriverRequirement_t motionSmoothing;
    GpuDriverRequirement_t recentNvidiaDriver;
};
static_assert(sizeof(GpuCapabilities_t) == 4104);

/// The page of the system's own user interface that `VREvent_ShowUI` asks for.
enum EShowUIPage : uint32_t {
    ShowUIPage_ControllerBinding = 0,
    ShowUIPage_Trackers = 1,
    ShowUIPage_Settings = 4,
    ShowUIPage_HeadsetView = 5,
    ShowUIPage_DriverManager = 7,
};

/// When the display next shows a frame. All in clock ticks.
struct ScanoutTiming_t {
    int64_t nNow;
    int64_t nNextScanout;
    int64_t nScanoutInterval;
    int64_t nNextIllumination;
    int64_t nPoseTime; ///< What the newest render poses were predicted for.
};

/// The root of the client library, as the rest of that library and the system's processes see it.
class IAppCoreInternal {
public:
    /// Rises whenever a setting in that section changes.
    virtual uint32_t GetSettingsSectionChangeCount(const char* pchSection) = 0;
    /// These two are those of `IVRResourcesInternal`.
    virtual std::string ResolveResourcePath(const std::string& sPath,
                                            const std::string& sDirectory) = 0;
    virtual void ListResourceFiles(std::vector<std::string>* pFolders,
                                   const std::string& sDirectory) = 0;
    virtual IVRSettings* GetSettings() = 0;
    virtual IVRResources* GetResources() = 0;
    virtual IVRIPCResourceManagerClient* GetIPCResourceManager() = 0;
    virtual const Json::Value& GetStartupInfo() = 0;
    virtual IVRProperties* GetPropertyManager() = 0;
    virtual IVRPaths* GetPathManager() = 0;
    virtual PropertyContainerHandle_t GetClientPathContainer() = 0;

    /// With 0 seconds, the pose that the compositor handed out last.
    virtual void GetDevicePose(ETrackingUniverseOrigin eOrigin, float flSecondsFromNow,
                               TrackedDeviceIndex_t unDevice, TrackedDevicePose_t* pPose) = 0;
    /// The time is seconds on the common timer.
    virtual void GetDevicePoseAt(ETrackingUniverseOrigin eOrigin, double flTime,
                                 TrackedDeviceIndex_t unDevice, TrackedDevicePose_t* pPose) = 0;
    /// The device's held sample.
    virtual void GetDeviceRecord(TrackedDeviceIndex_t unDevice, PoseSample_t* pSample) = 0;
    virtual void TransformPoseToOrigin(TrackedDevicePose_t* pPose,
                                       const TrackedDevicePose_t& rawPose,
                                       ETrackingUniverseOrigin eOrigin) = 0;

    virtual IVRSystem* GetSystem() = 0;
    virtual IVRRenderModels* GetRenderModels() = 0;
    virtual CLegacyInput* GetLegacyInput() = 0;
    virtual IVRDriverManager* GetDriverManager() = 0;

    /// While it has subscribers, this process forwards its log to the server.
    virtual void AddLogSubscriber(uint64_t ulSubscriber) = 0;
    virtual void RemoveLogSubscriber(uint64_t ulSubscriber) = 0;
    virtual bool IsSystemProcess() = 0;
    /// Lets this process read the compositor's shared state without connecting to it.
    virtual void CreateExtraSceneMixerClientBase() = 0;

    /// For this process alone.
    virtual void QueueLocalEvent(const VREvent_t& event) = 0;
    /// To the process with that id, or with 0 to all.
    virtual void PostEvent(const VREvent_t& event, uint32_t unTargetPid = 0) = 0;
    virtual std::string GetAppKey() = 0;
    /// Has the server post the message to that mailbox.
    virtual void SendWebMessage(const std::string& sMailbox, const std::string& sMessage) = 0;
    virtual void SendWebMessageJson(const std::string& sMailbox, const Json::Value& message) = 0;
    virtual EVRApplicationType GetApplicationType() = 0;
    virtual bool AreWatchdogsDisabled() = 0;
    virtual void GetGpuCapabilities(GpuCapabilities_t* pCapabilities) = 0;
    /// A scene application gets the device's override container.
    virtual PropertyContainerHandle_t
    TrackedDeviceToPropertyContainer(TrackedDeviceIndex_t unDevice) = 0;

    virtual void ShowUI(EShowUIPage ePage) = 0;
    virtual void ShowDevTools(int32_t nBrowserIndex) = 0;
    virtual bool GetTrackerManagerShowUI() = 0;
    virtual std::vector<std::string> GetDiagnosticPaths() = 0;
    virtual int32_t GetStartupReason() = 0;
    virtual EVRInitError ChangeAppType(EVRApplicationType eType) = 0;
    /// The tick at which the common timer reads 0.
    virtual int64_t GetClockOrigin() = 0;
    virtual EVRInitError StartMenuShell() = 0;

    /// Publishes a set of textures that the compositor reads in place. The bounds may be null.
    /// `ulValue` is the predicted display time, in clock ticks.
    virtual bool SubmitTextureSetInfo(uint32_t unIndex, uint32_t unCount,
                                      const SharedTextureHandle_t* pulTextures,
                                      const TextureWithExtendedValues_t* pLeft,
                                      const TextureWithExtendedValues_t* pRight,
                                      const VRTextureBounds_t* pLeftBounds,
                                      const VRTextureBounds_t* pRightBounds, EVRSubmitFlags eFlags,
                                      uint64_t ulValue) = 0;
    /// False while any of those `ESystemBehaviorFlag` bits is set, or another process has the
    /// input.
    virtual bool IsInputAllowed(uint32_t unBlockingFlags) = 0;

    virtual void GetLatestPoseRecord(EyeGazeSample_t* pGaze) = 0;
    /// The newest gaze, carried along with the head's motion to that time.
    virtual void RepredictPoseRecord(double flTime, EyeGazeSample_t* pGaze) = 0;
    virtual uint32_t GetPoseRecordCounter() = 0;
    virtual uint32_t NextSceneGraphId() = 0;
    virtual bool GetSystemLayerStateByte() = 0;
    virtual EVROverlayError CopyTrackingStateText(char* pchBuffer, uint32_t unBufferSize) = 0;

    /// The compositor's scene result, the two transforms that its scene graphs send on; it outlives
    /// a compositor.
    virtual void GetTrackingStateRecordA(StampedTransforms_t* pTransforms) = 0;
    virtual void SetTrackingStateRecordA(const StampedTransforms_t& transforms) = 0;
    /// The two transforms that a streaming driver last received for the scene graphs.
    virtual void GetTrackingStateRecordB(StampedTransforms_t* pTransforms) = 0;
    virtual void SetTrackingStateRecordB(const StampedTransforms_t& transforms) = 0;
    virtual void GetNextScanoutTiming(ScanoutTiming_t* pTiming) = 0;
    /// Announces the device on which the application's Vulkan textures live.
    virtual void SetSharedTextureVulkanDevice(const VulkanDevice_t& device) = 0;
    virtual EVRInitError SetClientSdkVersion(const SdkVersion_t& version) = 0;
    virtual SdkVersion_t GetClientSdkVersion() = 0;

protected:
    ~IAppCoreInternal() = default;
};

inline constexpr char IAppCoreInternal_Version[] = "IAppCoreInternal_XXX";

} // namespace vr
