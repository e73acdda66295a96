#pragma once

#include "appcore/core/clientidentity.h"
#include "tandril/externaleventsource.h"
#include "tandril/internal/appcoreinternal.h"

#include <mutex>
#include <optional>

class CClientObjects;
class CLogForwarder;
class CSceneMixerLink;
class CSystemAppStarter;
struct TrackingState_t;

/// The root of the client library as its other objects, and the system's own processes, see it.
/// For any thread. The operations on poses and the tracking state are in appcoretracking.cpp.
class CAppCoreInternal final : public vr::IAppCoreInternal, public vr::IVRExternalEventSource {
public:
    CAppCoreInternal(ClientIdentity_t& identity, CClientObjects& objects,
                     CSceneMixerLink& sceneMixer, CSystemAppStarter& starter,
                     CLogForwarder& logForwarder)
        : m_identity(identity), m_objects(objects), m_sceneMixer(sceneMixer), m_starter(starter),
          m_logForwarder(logForwarder) {}

    // The library's objects.
    vr::IVRSettings* GetSettings() override;
    vr::IVRResources* GetResources() override;
    vr::IVRIPCResourceManagerClient* GetIPCResourceManager() override;
    vr::IVRProperties* GetPropertyManager() override;
    vr::IVRPaths* GetPathManager() override;
    vr::IVRSystem* GetSystem() override;
    vr::IVRRenderModels* GetRenderModels() override;
    CLegacyInput* GetLegacyInput() override;
    vr::IVRDriverManager* GetDriverManager() override;
    uint32_t GetSettingsSectionChangeCount(const char* pchSection) override;
    std::string ResolveResourcePath(const std::string& sPath,
                                    const std::string& sDirectory) override;
    void ListResourceFiles(std::vector<std::string>* pFolders,
                           const std::string& sDirectory) override;
    vr::PropertyContainerHandle_t GetClientPathContainer() override;
    vr::PropertyContainerHandle_t
    TrackedDeviceToPropertyContainer(vr::TrackedDeviceIndex_t unDevice) override;

    // This process.
    const Json::Value& GetStartupInfo() override { return m_identity.startupInfo; }
    bool IsSystemProcess() override { return m_identity.bSystemProcess; }
    vr::EVRApplicationType GetApplicationType() override { return m_identity.eType; }
    vr::EVRInitError ChangeAppType(vr::EVRApplicationType eType) override;
    std::string GetAppKey() override;
    bool AreWatchdogsDisabled() override;
    vr::EVRInitError SetClientSdkVersion(const vr::SdkVersion_t& version) override;
    vr::SdkVersion_t GetClientSdkVersion() override;
    void AddLogSubscriber(uint64_t ulSubscriber) override;
    void RemoveLogSubscriber(uint64_t ulSubscriber) override;

    // The rest of the system.
    void QueueLocalEvent(const vr::VREvent_t& event) override;
    void PostEvent(const vr::VREvent_t& event, uint32_t unTargetPid = 0) override;
    void PostExternalEvent(vr::VROverlayHandle_t ulOverlay, const vr::VREvent_t& event) override;
    void SendWebMessage(const std::string& sMailbox, const std::string& sMessage) override;
    void SendWebMessageJson(const std::string& sMailbox, const Json::Value& message) override;
    void ShowUI(vr::EShowUIPage ePage) override;
    void ShowDevTools(int32_t nBrowserIndex) override;
    bool GetTrackerManagerShowUI() override;
    int32_t GetStartupReason() override;
    vr::EVRInitError StartMenuShell() override;
    std::vector<std::string> GetDiagnosticPaths() override;
    void GetGpuCapabilities(vr::GpuCapabilities_t* pCapabilities) override;

    // Poses and the tracking state.
    int64_t GetClockOrigin() override;
    void GetDevicePose(vr::ETrackingUniverseOrigin eOrigin, float flSecondsFromNow,
                       vr::TrackedDeviceIndex_t unDevice, vr::TrackedDevicePose_t* pPose) override;
    void GetDevicePoseAt(vr::ETrackingUniverseOrigin eOrigin, double flTime,
                         vr::TrackedDeviceIndex_t unDevice,
                         vr::TrackedDevicePose_t* pPose) override;
    void GetDeviceRecord(vr::TrackedDeviceIndex_t unDevice, vr::PoseSample_t* pSample) override;
    void TransformPoseToOrigin(vr::TrackedDevicePose_t* pPose,
                               const vr::TrackedDevicePose_t& rawPose,
                               vr::ETrackingUniverseOrigin eOrigin) override;
    bool IsInputAllowed(uint32_t unBlockingFlags) override;
    void GetLatestPoseRecord(vr::EyeGazeSample_t* pGaze) override;
    void RepredictPoseRecord(double flTime, vr::EyeGazeSample_t* pGaze) override;
    uint32_t GetPoseRecordCounter() override;
    vr::EVROverlayError CopyTrackingStateText(char* pchBuffer, uint32_t unBufferSize) override;
    void GetTrackingStateRecordA(vr::StampedTransforms_t* pTransforms) override;
    void SetTrackingStateRecordA(const vr::StampedTransforms_t& transforms) override;
    void GetTrackingStateRecordB(vr::StampedTransforms_t* pTransforms) override;
    void SetTrackingStateRecordB(const vr::StampedTransforms_t& transforms) override;

    // The compositor.
    void CreateExtraSceneMixerClientBase() override;
    bool SubmitTextureSetInfo(uint32_t unIndex, uint32_t unCount,
                              const vr::SharedTextureHandle_t* pulTextures,
                              const vr::TextureWithExtendedValues_t* pLeft,
                              const vr::TextureWithExtendedValues_t* pRight,
                              const vr::VRTextureBounds_t* pLeftBounds,
                              const vr::VRTextureBounds_t* pRightBounds, vr::EVRSubmitFlags eFlags,
                              uint64_t ulValue) override;
    void GetNextScanoutTiming(vr::ScanoutTiming_t* pTiming) override;
    void SetSharedTextureVulkanDevice(const vr::VulkanDevice_t& device) override;
    uint32_t NextSceneGraphId() override;
    bool GetSystemLayerStateByte() override;

private:
    using TransformsField_t = vr::StampedTransforms_t TrackingState_t::*;

    void ReadTransforms(TransformsField_t pField, vr::StampedTransforms_t* pTransforms) const;
    void WriteTransforms(TransformsField_t pField, const vr::StampedTransforms_t& transforms);

    ClientIdentity_t& m_identity;
    CClientObjects& m_objects;
    CSceneMixerLink& m_sceneMixer;
    CSystemAppStarter& m_starter;
    CLogForwarder& m_logForwarder;

    std::mutex m_sdkVersionMutex;
    vr::SdkVersion_t m_sdkVersion{};
};
