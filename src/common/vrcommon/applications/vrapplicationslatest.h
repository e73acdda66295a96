#pragma once

#include "tandril/applications.h"
#include "tandril/handles.h"
#include "tandril/internal/applicationsinternal.h"
#include "vrcommon/mailbox/vrreplymailbox.h"
#include "vrcommon/sharedstate/applicationsstate.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>

class CVRMsg_ApplicationInfo;
class IApplicationServer;

namespace vr {

/// The applications interface of clients and drivers. Lists and states come from the shared block,
/// manifest values from a cache of the server's records, and every change is a request.
/// For any thread.
class CVRApplicationsLatest final : public IVRApplications, public IVRApplicationsInternal {
public:
    using Error = EVRApplicationError;
    using OverlayCallback_t = std::function<void(VROverlayHandle_t)>;

    /// The callback is given the overlays that must go when their close button is pressed.
    bool Init(IApplicationServer& server, OverlayCallback_t destroyOnClose = {});
    void Cleanup();

    Error AddApplicationManifest(const char* pchPath, bool bTemporary) override;
    Error RemoveApplicationManifest(const char* pchPath) override;
    bool IsApplicationListed(const char* pchAppKey) override;
    uint32_t GetApplicationRecordCount() override;
    Error GetApplicationKeyAtIndex(uint32_t unIndex, char* pchBuffer,
                                   uint32_t unBufferSize) override;
    Error GetApplicationKeyForProcess(uint32_t unPid, char* pchBuffer,
                                      uint32_t unBufferSize) override;
    Error LaunchApplication(const char* pchAppKey) override;
    Error LaunchTemplateApplication(const char* pchTemplateKey, const char* pchNewKey,
                                    const AppOverrideKey_t* pOverrides, uint32_t unCount) override;
    Error LaunchApplicationForMimeType(const char* pchMimeType, const char* pchArguments) override;
    Error LaunchDashboardOverlay(const char* pchAppKey) override;
    bool CancelApplicationLaunch(const char* pchAppKey) override;
    Error SetApplicationProcessId(uint32_t unPid, const char* pchAppKey) override;
    uint32_t GetProcessIdForApplication(const char* pchAppKey) override;
    const char* GetApplicationErrorName(Error eError) override;
    uint32_t GetApplicationStringProperty(const char* pchAppKey, EVRApplicationProperty eProperty,
                                          char* pchBuffer, uint32_t unBufferSize,
                                          Error* peError) override;
    bool GetApplicationBoolProperty(const char* pchAppKey, EVRApplicationProperty eProperty,
                                    Error* peError) override;
    uint64_t GetApplicationUint64Property(const char* pchAppKey, EVRApplicationProperty eProperty,
                                          Error* peError) override;
    Error SetApplicationAutoLaunchOption(const char* pchAppKey, bool bAutoLaunch) override;
    bool GetApplicationAutoLaunchOption(const char* pchAppKey) override;
    Error SetDefaultApplicationForMimeType(const char* pchAppKey, const char* pchMimeType) override;
    bool GetDefaultApplicationForMimeType(const char* pchMimeType, char* pchBuffer,
                                          uint32_t unBufferSize) override;
    bool GetApplicationMimeTypes(const char* pchAppKey, char* pchBuffer,
                                 uint32_t unBufferSize) override;
    uint32_t GetApplicationsForMimeType(const char* pchMimeType, char* pchBuffer,
                                        uint32_t unBufferSize) override;
    uint32_t GetApplicationLaunchArguments(uint32_t unHandle, char* pchBuffer,
                                           uint32_t unBufferSize) override;
    Error GetStartingApplicationKey(char* pchBuffer, uint32_t unBufferSize) override;
    EVRSceneApplicationState GetSceneApplicationState() override;
    Error PerformApplicationPrelaunchCheck(const char* pchAppKey) override;
    const char* GetSceneApplicationStateName(EVRSceneApplicationState eState) override;
    Error LaunchInternalProcess(const char* pchBinaryPath, const char* pchArguments,
                                const char* pchWorkingDirectory) override;
    Error PrepareInternalProcessTransition(uint32_t unNewPid) override;
    uint32_t GetCurrentSceneProcessId() override;

    bool SetSceneApplicationFlags(uint8_t ucValue, uint32_t unFlags) override;
    bool IsQuittingApplication(uint32_t unPid) override;
    bool IsApplicationTransitionPending() override;
    uint8_t GetSceneApplicationFlagByte() override;

private:
    using InfoPtr = std::shared_ptr<const CVRMsg_ApplicationInfo>;

    /// Null for an unknown key, and when the server cannot be reached.
    InfoPtr GetApplicationInfo(const char* pchAppKey);
    std::optional<SharedApplication_t> FindEntry(const char* pchAppKey) const;
    std::vector<std::string> FindKeys(const std::function<bool(const CVRMsg_ApplicationInfo&)>& is);
    Error RequestLaunch(const char* pchAppKey, bool bDashboardOverlay);
    Error CreateGameTheater(const char* pchKey, std::span<const AppOverrideKey_t> overrides);
    void HandOverlaysTo(uint32_t unNewPid);

    /// Runs the function on the locked block; while there is none, the result is zero.
    template <typename Function>
    auto WithState(Function function) const {
        const auto pState = m_state.Lock();
        return pState ? function(*pState) : decltype(function(*pState)){};
    }

    IApplicationServer* m_pServer = nullptr;
    OverlayCallback_t m_destroyOnClose;
    CSharedBlock<ApplicationsState_t> m_state;
    CVRReplyMailbox m_replyMailbox;

    std::mutex m_cacheMutex;
    std::map<std::string, InfoPtr> m_cache; ///< By the key in lower case.
};

} // namespace vr
