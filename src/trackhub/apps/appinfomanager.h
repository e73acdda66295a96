#pragma once

#include "trackhub/apps/scenetransition.h"
#include "trackhub/core/clients/clientlist.h"
#include "vrcommon/applications/applicationserver.h"

#include <mutex>

/// The application manager: which applications there are, which process runs which, and their
/// starting. For any thread. It calls no listener of the client list while it holds its lock.
///
/// appinfomanager.cpp follows clients and processes; appinfomanager_requests.cpp answers requests.
class CAppInfoManager final : public IApplicationServer, public IClientListener {
public:
    CAppInfoManager(std::string sConfigFolder, CClientList& clients, CProcessLifetime& lifetime,
                    CEventQueue& events);

    bool Init();
    void RegisterHandlers(CConnectionThread& connection);
    void RunFrame();

    /// Whether the server must stay for an application that has not connected yet.
    bool IsLaunchPending() const;

    /// Nothing for an unknown key.
    std::optional<AppManifest_t> GetManifest(std::string_view svKey) const;

#define X(Name) VR_APPLICATION_REQUEST_SIGNATURE(Name) override;
    VR_APPLICATION_REQUESTS(X)
    X(LaunchInternalProcess)
#undef X

    void OnClientIdentified(CAppCoreContext& client) override;
    vr::EVRInitError CheckApplicationStart(CAppCoreContext& client) override;
    void OnClientConnected(const ClientPtr& pClient) override;
    void OnClientTypeChanged(const ClientPtr& pClient, vr::EVRApplicationType ePrevious) override;
    void OnClientDisconnected(const ClientPtr& pClient) override;

private:
    CVRMsg_LaunchInternalProcessResponse
    LaunchInternalProcessFor(uint32_t unCallerId, const CVRMsg_LaunchInternalProcess& request);
    void StartAutolaunchOverlays();
    void OnOutsideRuntimeStart(const CVRMsg_OculusSDKStart& request);

    // These need m_mutex.
    std::string ChooseAppKey(const CAppCoreContext& client) const;
    void AttachClient(const CAppCoreContext& client);
    void OnProcessGone(uint32_t unProcessId);
    const AppRecord_t* FindApplicationOf(uint32_t unProcessId) const;
    const AppRecord_t* IdentifyProcess(uint32_t unProcessId, const std::string& sKey);
    vr::EVRApplicationError Launch(const AppRecord_t* pRecord, const std::string& sArguments = {});
    vr::EVRApplicationError CheckPrelaunch(const AppRecord_t* pRecord);
    vr::EVRApplicationError ReplaceOptions(const AppRecord_t* pRecord, AppOptions_t options);
    vr::EVRApplicationError MakeDefault(const std::string& sKey, const std::string& sMimeType);
    vr::EVRApplicationError AnnounceListChange(vr::EVRApplicationError eError);
    void StampLaunchTime(const AppRecord_t& record);
    void DeliverLaunchArguments();

    CClientList& m_clients;
    CProcessLifetime& m_lifetime;
    CEventQueue& m_events;
    CSharedBlock<ApplicationsState_t> m_state;

    mutable std::mutex m_mutex;
    CAppList m_list;
    CSceneTransition m_scene;
    double m_flNextProcessCheck = 0;
    unsigned m_unStateChanges = 0; ///< Of m_state, as the last frame found them.

    /// The latest text for an application that was already running or starting.
    struct {
        uint32_t unHandle = 0;
        std::string sText;
        std::string sUndeliveredTo; ///< The key, until its process has been told.
    } m_launchArguments;
};
