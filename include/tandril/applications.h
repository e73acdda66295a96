#pragma once

#include "tandril/applicationenums.h"

#include <cstdint>

namespace vr {

/// With the terminator.
inline constexpr uint32_t k_unMaxApplicationKeyLength = 128;

enum EVRApplicationProperty : uint32_t {
    VRApplicationProperty_Name_String = 0,
    VRApplicationProperty_LaunchType_String = 11,
    VRApplicationProperty_WorkingDirectory_String = 12,
    VRApplicationProperty_BinaryPath_String = 13,
    VRApplicationProperty_Arguments_String = 14,
    VRApplicationProperty_Url_String = 15,
    VRApplicationProperty_Description_String = 50,
    VRApplicationProperty_NewsUrl_String = 51,
    VRApplicationProperty_ImagePath_String = 52,
    VRApplicationProperty_Source_String = 53,
    VRApplicationProperty_ActionManifestPath_String = 54,
    VRApplicationProperty_ImagePathCapsule_String = 55,
    VRApplicationProperty_IsDashboardOverlay_Bool = 60,
    VRApplicationProperty_IsTemplate_Bool = 61,
    VRApplicationProperty_IsInstance_Bool = 62,
    VRApplicationProperty_IsInternal_Bool = 63,
    VRApplicationProperty_WantsCompositorPause_Bool = 64,
    VRApplicationProperty_IsHidden_Bool = 65,
    VRApplicationProperty_LastLaunchTime_Uint64 = 70,
};

/// A manifest value that an application launched from a template has in place of the template's.
struct AppOverrideKey_t {
    const char* pchKey;
    const char* pchValue;
};

/// The applications that manifests describe, known by keys in any case, and their launching.
class IVRApplications {
public:
    /// A temporary manifest is forgotten when the server exits.
    virtual EVRApplicationError AddApplicationManifest(const char* pchPath,
                                                       bool bTemporary = false) = 0;
    virtual EVRApplicationError RemoveApplicationManifest(const char* pchPath) = 0;
    virtual bool IsApplicationListed(const char* pchAppKey) = 0;
    virtual uint32_t GetApplicationRecordCount() = 0;
    virtual EVRApplicationError GetApplicationKeyAtIndex(uint32_t unIndex, char* pchBuffer,
                                                         uint32_t unBufferSize) = 0;
    virtual EVRApplicationError GetApplicationKeyForProcess(uint32_t unPid, char* pchBuffer,
                                                            uint32_t unBufferSize) = 0;

    /// The running scene application is asked to quit first.
    virtual EVRApplicationError LaunchApplication(const char* pchAppKey) = 0;
    virtual EVRApplicationError LaunchTemplateApplication(const char* pchTemplateKey,
                                                          const char* pchNewKey,
                                                          const AppOverrideKey_t* pOverrides,
                                                          uint32_t unCount) = 0;
    virtual EVRApplicationError LaunchApplicationForMimeType(const char* pchMimeType,
                                                             const char* pchArguments) = 0;
    virtual EVRApplicationError LaunchDashboardOverlay(const char* pchAppKey) = 0;
    virtual bool CancelApplicationLaunch(const char* pchAppKey) = 0;
    virtual EVRApplicationError SetApplicationProcessId(uint32_t unPid, const char* pchAppKey) = 0;
    /// 0 when it does not run.
    virtual uint32_t GetProcessIdForApplication(const char* pchAppKey) = 0;
    virtual const char* GetApplicationErrorName(EVRApplicationError eError) = 0;

    virtual uint32_t GetApplicationStringProperty(const char* pchAppKey,
                                                  EVRApplicationProperty eProperty, char* pchBuffer,
                                                  uint32_t unBufferSize,
                                                  EVRApplicationError* peError = nullptr) = 0;
    virtual bool GetApplicationBoolProperty(const char* pchAppKey, EVRApplicationProperty eProperty,
                                            EVRApplicationError* peError = nullptr) = 0;
    virtual uint64_t GetApplicationUint64Property(const char* pchAppKey,
                                                  EVRApplicationProperty eProperty,
                                                  EVRApplicationError* peError = nullptr) = 0;
    /// For dashboard overlays only.
    virtual EVRApplicationError SetApplicationAutoLaunchOption(const char* pchAppKey,
                                                               bool bAutoLaunch) = 0;
    virtual bool GetApplicationAutoLaunchOption(const char* pchAppKey) = 0;

    virtual EVRApplicationError SetDefaultApplicationForMimeType(const char* pchAppKey,
                                                                 const char* pchMimeType) = 0;
    virtual bool GetDefaultApplicationForMimeType(const char* pchMimeType, char* pchBuffer,
                                                  uint32_t unBufferSize) = 0;
    /// Joined by commas, and cut to the buffer.
    virtual bool GetApplicationMimeTypes(const char* pchAppKey, char* pchBuffer,
                                         uint32_t unBufferSize) = 0;
    /// The keys joined by commas, and cut to the buffer. Returns the whole list's length.
    virtual uint32_t GetApplicationsForMimeType(const char* pchMimeType, char* pchBuffer,
                                                uint32_t unBufferSize) = 0;
    /// The handle comes with `VREvent_ApplicationMimeTypeLoad`.
    virtual uint32_t GetApplicationLaunchArguments(uint32_t unHandle, char* pchBuffer,
                                                   uint32_t unBufferSize) = 0;

    virtual EVRApplicationError GetStartingApplicationKey(char* pchBuffer,
                                                          uint32_t unBufferSize) = 0;
    virtual EVRSceneApplicationState GetSceneApplicationState() = 0;
    /// Makes way for an application that the caller is about to start itself.
    virtual EVRApplicationError PerformApplicationPrelaunchCheck(const char* pchAppKey) = 0;
    virtual const char* GetSceneApplicationStateName(EVRSceneApplicationState eState) = 0;
    /// Starts a process that takes over as this application. The last two may be null.
    virtual EVRApplicationError LaunchInternalProcess(const char* pchBinaryPath,
                                                      const char* pchArguments,
                                                      const char* pchWorkingDirectory) = 0;
    /// The same for a process that the caller has started.
    virtual EVRApplicationError PrepareInternalProcessTransition(uint32_t unNewPid) = 0;
    virtual uint32_t GetCurrentSceneProcessId() = 0;

    virtual ~IVRApplications() = default;
};

inline constexpr char IVRApplications_Version[] = "IVRApplications_008";

} // namespace vr
