#pragma once

#include "tandril/eventtypes.h"
#include "trackhub/input/bindings/actionmanifestcache.h"
#include "trackhub/input/devices/controllertypes.h"
#include "trackhub/input/sharing/craftyardcallback.h"
#include "vrcore/logflood.h"

#include <condition_variable>

class CVRInputServer;
class CVRMsg_Input_GetActionBindingsResponse;
class CVRMsg_Input_SetXrInputConfig;

enum EBindingLoadState : uint32_t {
    BindingLoadState_None = 0,
    BindingLoadState_Temporary = 1, ///< An editor's unsaved text is in use.
    BindingLoadState_Loading = 2,
    BindingLoadState_Failed = 3, ///< The same URL is not tried again.
    BindingLoadState_Loaded = 4,
};

/// An application's binding for one controller type.
struct ControllerBindingState_t {
    EBindingLoadState eState = BindingLoadState_None;
    BindingFileOption_t binding; ///< Its URL is the one that was asked for last.
    std::string sPlayedUrl;      ///< The shared item whose playtime runs.
    std::string sTemporaryText;
    uint64_t ulLoad = 0; ///< Which load is awaited; the results of all others are stale.

    /// What the client is to use now. May be empty.
    std::string_view GetText() const;
};

/// The input of one connected application: its action manifest, and its binding for each controller
/// type that has a device. For any thread.
///
/// - vrinputcontext.cpp: the connection's block and the manifest;
/// - vrinputcontext_bindings.cpp: loading bindings and handing them to the client;
/// - vrinputcontext_openxr.cpp: what an OpenXR application sends in place of files.
class CVRInputContext final : public IVRInputCraftyardCallback,
                              public std::enable_shared_from_this<CVRInputContext> {
public:
    CVRInputContext(CVRInputServer& server, std::shared_ptr<CAppCoreContext> pClient);
    ~CVRInputContext();

    /// Makes the connection's block.
    bool Init();

    /// Reads the manifest again. One that has changed replaces the actions and all bindings.
    vr::EVRInputError LoadActionManifest();

    /// These two return when the bindings have loaded, or after two seconds.
    vr::EVRInputError SetActionManifestPath(const std::string& sUrl);
    vr::EVRInputError SetXrInputConfig(const CVRMsg_Input_SetXrInputConfig& request);

    /// Chooses and starts to load bindings anew.
    void ReloadBindings();
    void ReloadBindingForControllerType(const std::string& sControllerType);

    /// Has the client use that file's text until the next load completes.
    void LoadTemporaryActionBindings(const std::string& sControllerType, const std::string& sPath);

    void GetActionBindings(CVRMsg_Input_GetActionBindingsResponse& response);

    // These two take no lock but the innermost.
    ManifestSource_t GetManifestSource() const;
    void AddClaimedSources(std::set<vr::PathHandle_t>& sources) const;

    void OnSelectConfigComplete(const BindingFileOption_t& binding, ESelectBindingReason eReason,
                                bool bSuccess) override;

private:
    using Lock = std::unique_lock<std::mutex>;

    void SetManifestSource(ManifestSource_t source);
    void CraftyardLoadFromURLComplete(uint64_t ulLoad, BindingFileOption_t&& binding,
                                      bool bSuccess);
    void PostBindingEvent(vr::EVREventType eEvent, const ControllerTypeInfo_t& type,
                          const char* pchError) const;

    // The rest need m_mutex.
    vr::EVRInputError TakeManifestIntoUse();
    LoadedManifest_t ReadManifest() const;
    void EraseActionProperties() const;
    void WriteActionProperties() const;

    void LoadAllBindings();
    void LoadBindingForControllerType(const ControllerTypeInfo_t& type);
    void StartLoad(const std::string& sControllerType, const std::string& sUrl);
    bool ReplaceIfOutOfDate(const BindingFileOption_t& binding);
    void UseBinding(ControllerBindingState_t& state, BindingFileOption_t&& binding, bool bSuccess);
    void WaitForLoads(Lock& lock, const char* pchLogPrefix);
    bool GuardAgainstRunawayRequests(int nResult);

    /// Every change of a state, and its end, goes through here.
    void SetLoadState(ControllerBindingState_t& state, EBindingLoadState eState);
    void RemoveAllBindings();
    uint32_t GetBindingsChecksum() const;

    /// Has the client ask for its bindings again. The first also says what kind of input it has.
    void PublishChange(uint32_t unChecksum, bool bLegacy);
    void PublishChange();
    void Publish(InputConnectionState_t& connection, uint32_t unChecksum);
    /// Writes again what the server published where another process wrote over it; true then.
    bool MendConnection();

    void ClearOpenXrInput();
    bool AddOpenXrBinding(const std::string& sText, const std::string& sFolder, uint32_t unNumber,
                          Json::Value& manifest, ManifestSource_t& source);

    CVRInputServer& m_server;
    const InputServices_t& m_services;
    /// The input server breaks the cycle when the client disconnects.
    const std::shared_ptr<CAppCoreContext> m_pClient;
    CSharedBlock<InputConnectionState_t> m_connection;

    mutable std::mutex m_sourceMutex;
    ManifestSource_t m_source;

    /// Held through each whole operation, so that the block always agrees with the states.
    std::mutex m_mutex;
    std::condition_variable m_loadEnded;
    ManifestPtr m_pManifest;
    std::map<std::string, ControllerBindingState_t> m_bindings; ///< By controller type.
    uint64_t m_ulLoadCount = 0;
    uint32_t m_unRequestCount = 0;

    /// What the server last wrote of the numbers that only it writes in the block.
    struct PublishedVersion_t {
        uint32_t unBindingsChecksum = 0;
        uint32_t unChangeCounter = 0;
    };
    PublishedVersion_t m_published;
    CLogFlood m_writtenOver;
};

/// The action manifest that a client named when it connected; empty when it named none.
std::string GetStartupManifestUrl(const CAppCoreContext& client);
