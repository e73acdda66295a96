/*
 * Decides which connecting processes become clients, and removes them again. OnConnect reads the
 * identity, looks for a reason to refuse, waits for the headset and then lets Admit add the client
 * to the list; Dismiss undoes that. ChangeAppType moves an admitted client to another type and
 * remembers those told to retry, which IsWaitingToStart reports. m_mutex covers the list changes
 * and the retry times, but not the wait for the headset.
 */
#include "trackhub/core/clientadmission.h"

#include "generated_proto/vr_session_messages.pb.h"
#include "trackhub/drivers/startupreason.h"
#include "vrcommon/names/enumnames.h"
#include "vrcommon/resources/localizationindex.h"
#include "vrcore/json.h"
#include "vrcore/pathregistry.h"
#include "vrcore/paths.h"
#include "vrcore/timer.h"

#include <algorithm>

using namespace vr;

namespace {

// Each pair is the present type and the wanted one; a pair not listed is refused, also one from a
// type to itself. An OpenXR scene becomes an overlay only by way of VRApplication_OpenXRInstance.
constexpr std::pair<EVRApplicationType, EVRApplicationType> k_allowedTypeChanges[] = {
    {VRApplication_Scene, VRApplication_RoomView},
    {VRApplication_RoomView, VRApplication_Scene},
    {VRApplication_OpenXRInstance, VRApplication_OpenXRScene},
    {VRApplication_OpenXRInstance, VRApplication_OpenXROverlay},
    {VRApplication_OpenXRScene, VRApplication_OpenXRInstance},
    {VRApplication_OpenXROverlay, VRApplication_OpenXRInstance},
};

// These may connect even when the wait for a headset ends in an error.
constexpr EVRApplicationType k_typesWithoutHeadset[] = {
    VRApplication_Utility, VRApplication_StatusPanel, VRApplication_Bootstrapper,
    VRApplication_WebHelper};

/// For so many seconds after it was told to ask again, a process counts as waiting for its turn.
constexpr double k_flRetryMemory = 600;

ClientIdentity_t ReadIdentity(const CVRMsg_Connect& request) {
    ClientIdentity_t identity{.sExecutablePath = request.executable_path(),
                              .arguments = {request.arguments().begin(), request.arguments().end()},
                              .sAppKey = request.app_key(),
                              .eType = static_cast<EVRApplicationType>(request.app_type())};
    // Without init info, startupInfo stays as it was constructed.
    if (!request.init_info().empty())
        Json_ParseString(request.init_info(), identity.startupInfo);
    return identity;
}

/// The tool's options that set a setting, which are followed by its name and its value.
constexpr std::string_view k_svSettingWritePrefix = "--set-settings-";

/// What the user sets is no business of the log, which keeps the setting's name only.
std::string DescribeArguments(std::vector<std::string> arguments) {
    // Works on its own copy, so the client's identity keeps the real values. In an option, name
    // and value at 0, 1 and 2, index 2 is replaced; an option without both followers is left
    // alone. Adding 2 to the index, rather than subtracting it from the size, avoids wrapping
    // below zero for short lists.
    for (size_t unIndex = 0; unIndex + 2 < arguments.size(); ++unIndex) {
        if (arguments[unIndex].starts_with(k_svSettingWritePrefix))
            arguments[unIndex + 2] = "(value)";
    }
    return JoinStrings(arguments, " ");
}

void LogConnect(const CVRMsg_Connect& request, const ClientIdentity_t& identity) {
    LogInfo("New Connect message from %s (%s) (Args: %s) %u %s\n", identity.sExecutablePath.c_str(),
            EVRApplicationTypeToString(identity.eType),
            DescribeArguments(identity.arguments).c_str(), request.process_id(),
            request.reconnect() ? " - RECONNECT" : "");
}

void WarnOfAnotherRuntime(const CAppCoreContext& client, const CVRMsg_Connect& request) {
    const std::string& sLibrary = request.runtime_dll_path();
    // Cuts at the last "/bin/": "/opt/rt/bin/x/client.so" gives "/opt/rt". A path without that
    // part stays whole. A difference is only logged and does not refuse the client.
    const std::string sClientRuntime = sLibrary.substr(0, sLibrary.rfind("/bin/"));
    const std::string sServerRuntime = GetRuntimeInstallPath();
    if (sLibrary.empty() || PathsEqual(sClientRuntime, sServerRuntime))
        return;
    LogInfo("Warning: appcore connection from %s with client DLL \"%s\" (v%u.%u.%u)\n",
            client.GetName().c_str(), sLibrary.c_str(), request.version_major(),
            request.version_minor(), request.version_build());
    LogInfo("sRuntimePathFromServer = %s mismatches sRuntimePathFromClient = %s\n",
            sServerRuntime.c_str(), sClientRuntime.c_str());
}

} // namespace

void CClientAdmission::RegisterHandlers(CConnectionThread& connection) {
    connection.RegisterHandler<VRMsg_Connect>(*this, &CClientAdmission::OnConnect);
    connection.RegisterHandler<VRMsg_ChangeAppType, CAppCoreContext>(
        [this](CAppCoreContext& client, const auto& request, auto& response) {
            response.set_error(ChangeAppType(client.shared_from_this(),
                                             static_cast<EVRApplicationType>(request.app_type())));
            return true;
        });
    connection.RegisterHandler<VRMsg_ShouldKillTheaterPancakeProcess>(
        [this](auto&, const auto& request, auto& response) {
            // A process that was recently told to retry its type change is waiting for its turn,
            // and must not be killed for that.
            response.set_should_kill(!IsWaitingToStart(request.process_id()));
            return true;
        });
}

bool CClientAdmission::OnConnect(CIPCPipe& pipe, CAppCoreContext& client,
                                 const CVRMsg_Connect& request, CVRMsg_ConnectResponse& response) {
    const ClientPtr pClient = client.shared_from_this();
    // A client that sends Connect again is taken off the list before its identity changes. For a
    // first Connect this does nothing.
    Dismiss(pClient);
    const ClientIdentity_t identity = ReadIdentity(request);
    // Set ahead of the refusal checks, whose log lines use the client's name.
    client.SetIdentity(identity);
    pipe.SetDisplayName(client.GetName());
    if (const EVRInitError eError = FindReasonToRefuse(client, request)) {
        response.set_error(eError);
        // A refusal travels in the response, so the handler itself still returns true.
        return true;
    }

    LogConnect(request, identity);
    WarnOfAnotherRuntime(client, request);
    // Only the first client to get past the refusal checks sets the startup reason, even if it
    // then fails to be admitted.
    std::call_once(m_startupReasonOnce, [&] {
        CPathAccessor(&m_services.paths)
            .Set<int32_t>(
                k_ulRootPathContainer, "/startup_reason",
                StartupReasonFromString(JsonGetString(identity.startupInfo, "startup_reason")));
    });
    // Taken before the wait and Admit, so that events queued meanwhile, such as the client's own
    // VREvent_ProcessConnected, come after this index.
    response.set_event_index(m_services.events.GetWriteIndex());
    response.set_language(GetQuarnUILanguage());
    const std::string sDebugged = m_services.settings.GetStringValue("lumetra", "debugProcessPipe");
    // An empty setting must not match an executable path without a file name.
    if (!sDebugged.empty() && sDebugged == GetFileName(identity.sExecutablePath))
        response.set_debug_pipe(true);

    const EVRInitError eError = WaitForHeadset(client);
    // Admit runs only when the wait gave no error, so a client refused for lack of a headset never
    // reaches the list.
    response.set_error(eError ? eError : Admit(pClient));
    return true;
}

EVRInitError CClientAdmission::FindReasonToRefuse(const CAppCoreContext& client,
                                                  const CVRMsg_Connect& request) const {
    const std::string sName = client.GetName();
    if (const EVRInitError eError = m_eAssertedError) {
        LogInfo("Refusing connect from %s, asserting %s.\n", sName.c_str(),
                EVRInitErrorToString(eError));
        return eError;
    }
    if (m_lifetime.IsQuitting()) {
        LogInfo("Refusing connect from %s because we are shutting down\n", sName.c_str());
        return VRInitError_Init_ShuttingDown;
    }
    // The id that the client states has to equal the one its context holds, because the list, the
    // events and the retry times go by process id.
    if (request.process_id() != client.GetProcessId()) {
        LogInfo("Refusing connect from %s, which claims to be process %u\n", sName.c_str(),
                request.process_id());
        return VRInitError_Init_InvalidProcessId;
    }
    return VRInitError_None;
}

EVRInitError CClientAdmission::WaitForHeadset(const CAppCoreContext& client) {
    const EVRInitError eError = m_driverRunner.WaitForHeadset();
    // Retry is passed on to every type, including those that need no headset. Any other error is
    // dropped for a status panel, for example, but refuses a scene application.
    if (eError == VRInitError_None || eError == VRInitError_Init_Retry)
        return eError;
    if (std::ranges::count(k_typesWithoutHeadset, client.GetApplicationType()) > 0)
        return VRInitError_None;
    LogInfo("Refusing connect from %s because there is no headset: %s\n", client.GetName().c_str(),
            EVRInitErrorToString(eError));
    return eError;
}

EVRInitError CClientAdmission::Admit(const ClientPtr& pClient) {
    const std::scoped_lock lock(m_mutex);
    // Keeps one client per process id in the list: a newer connection of the same process replaces
    // the earlier one.
    if (const ClientPtr pEarlier = m_clients.FindClientByProcessId(pClient->GetProcessId())) {
        m_connections.Disconnect(*pEarlier);
        // Its own thread may have noticed the end first, and be waiting for our lock.
        Dismiss(pEarlier);
    }

    // All listeners learn of the client before any is asked whether it may start, so they also
    // hear of one that is refused below.
    for (IClientListener* pListener : m_clients.GetListeners())
        pListener->OnClientIdentified(*pClient);
    if (IsSceneApplicationType(pClient->GetApplicationType())) {
        if (const EVRInitError eError = CheckApplicationStart(*pClient))
            return eError;
    }
    // A result other than zero is an error. The container is made before the client is listed,
    // because Dismiss destroys containers of listed clients only; a failure here leaves no entry
    // behind.
    if (m_services.properties.CreateSharedContainer(pClient->GetContainer())) {
        LogWithLevel(LogLevel_Error, "Unable to create the property container of %s\n",
                     pClient->GetName().c_str());
        return VRInitError_Init_PropertyManagerInitFailed;
    }
    m_clients.Add(pClient);
    m_services.events.QueueProcessEvent(VREvent_ProcessConnected,
                                        {.unPid = pClient->GetProcessId()});
    return VRInitError_None;
}

// Admit calls this with m_mutex held, so the mutex has to allow the same thread to lock it again.
// Remove decides who cleans up: a second call for the same client returns early, and the container
// and the events are handled once.
void CClientAdmission::Dismiss(const ClientPtr& pClient) {
    const std::scoped_lock lock(m_mutex);
    if (!m_clients.Remove(pClient))
        return;
    m_services.properties.DestroySharedContainer(pClient->GetContainer());
    for (const EVREventType eType : {VREvent_ProcessDisconnected, VREvent_ProcessQuit})
        m_services.events.QueueProcessEvent(eType, {.unPid = pClient->GetProcessId()});
}

// The first listener with an error decides, and those after it are not asked.
EVRInitError CClientAdmission::CheckApplicationStart(CAppCoreContext& client) {
    for (IClientListener* pListener : m_clients.GetListeners()) {
        if (const EVRInitError eError = pListener->CheckApplicationStart(client))
            return eError;
    }
    return VRInitError_None;
}

EVRInitError CClientAdmission::ChangeAppType(const ClientPtr& pClient, EVRApplicationType eType) {
    const std::scoped_lock lock(m_mutex);
    const EVRApplicationType ePrevious = pClient->GetApplicationType();
    // Only the client that is listed for its process may change type, not one that is yet to be
    // admitted or was replaced by a newer connection.
    if (m_clients.FindClientByProcessId(pClient->GetProcessId()) != pClient ||
        std::ranges::count(k_allowedTypeChanges, std::pair(ePrevious, eType)) == 0) {
        return VRInitError_Init_IllegalTypeTransition;
    }

    const EVRInitError eError =
        IsSceneApplicationType(eType) ? CheckApplicationStart(*pClient) : VRInitError_None;
    // Another Retry overwrites the time, so the waiting period counts from the latest one. Other
    // errors leave no entry.
    if (eError == VRInitError_Init_Retry)
        m_typeChangeRetryTimes[pClient->GetProcessId()] = GetSecondsSinceStart();
    if (eError != VRInitError_None) {
        LogInfo("Changing app type for %s: Refusing because app start error %s\n",
                pClient->GetName().c_str(), EVRInitErrorToString(eError));
        return eError;
    }

    LogInfo("Changing app type for %s: Transition from %s to %s\n", pClient->GetName().c_str(),
            EVRApplicationTypeToString(ePrevious), EVRApplicationTypeToString(eType));
    // Set before the listeners are called: they find the new type in the client and get the
    // previous one as an argument.
    pClient->SetApplicationType(eType);
    for (IClientListener* pListener : m_clients.GetListeners())
        pListener->OnClientTypeChanged(pClient, ePrevious);
    return VRInitError_None;
}

bool CClientAdmission::IsWaitingToStart(uint32_t unProcessId) {
    const std::scoped_lock lock(m_mutex);
    const double flNow = GetSecondsSinceStart();
    // Old entries go first, so that being in the map is answer enough. A retry at second 100 still
    // counts at 700, where the difference is exactly 600, and is erased at 701.
    std::erase_if(m_typeChangeRetryTimes,
                  [=](const auto& entry) { return flNow - entry.second > k_flRetryMemory; });
    return m_typeChangeRetryTimes.contains(unProcessId);
}
