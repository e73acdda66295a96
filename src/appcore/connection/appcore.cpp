/*
 * Sets up and keeps the process's pipe to the server. Init looks for a running server or has
 * CStartedServer start one, and both paths meet in ConnectAndOpenState, which sends the connect
 * message and opens the shared tracking state. Only then is m_bInitialized set; until then
 * Reconnect refuses, so a request through GetConnectedPipe cannot connect in the middle of Init.
 * Later a broken pipe is connected again on demand with the stored options, under the pipe's lock,
 * which also guards the handler and the flags. Cleanup closes everything and makes Reconnect
 * refuse again.
 */
#include "appcore/connection/appcore.h"

#include "appcore/connection/applicationtypes.h"
#include "appcore/connection/startedserver.h"
#include "generated_proto/vr_device_messages.pb.h"
#include "generated_proto/vr_session_messages.pb.h"
#include "tandril/system.h"
#include "vrcommon/names/enumnames.h"
#include "vrcore/assert.h"
#include "vrcore/commandline.h"
#include "vrcore/environment.h"
#include "vrcore/files.h"
#include "vrcore/ipc/sharedresourcenamespace.h"
#include "vrcore/systeminfo.h"
#include "vrcore/threadwatchdog.h"
#include "vrcore/timer.h"
#include "vrcore/version.h"

using namespace vr;

namespace {

constexpr uint32_t k_unConnectTimeoutMs = 20'000;
constexpr uint32_t k_unConnectRetryDelayMs = 500;
constexpr double k_flWirelessHeadsetWaitSeconds = 10;
constexpr uint32_t k_unPipePollMs = 100;
constexpr int k_nPipeAttempts = 50;

// LUMETRA_APPKEY wins over a key made from the store's id, and with neither set the key is empty.
// With only QuarnAppId set, to 1234, a scene application becomes quarn.app.1234 and an overlay
// quarn.overlay.1234.
std::string ChooseAppKey(EVRApplicationType eType) {
    if (IsServerAppKey())
        return {};
    std::string sKey = GetEnvironmentVariableAsString("LUMETRA_APPKEY");
    const std::string sStoreId = GetEnvironmentVariableAsString("QuarnAppId");
    if (!sKey.empty() || sStoreId.empty())
        return sKey;
    return (IsStoreGameType(eType) ? "quarn.app." : "quarn.overlay.") + sStoreId;
}

CVRMsg_Connect MakeConnectMessage(const ServerConnectOptions_t& options, bool bReconnect) {
    CVRMsg_Connect message;
    message.set_interface_version(IVRSystem_Version);
    message.set_process_id(os::GetCurrentProcessId());
    message.set_executable_path(GetExecutablePath());
    message.set_app_type(options.eType);
    message.set_reconnect(bReconnect);
    const CCommandLine commandLine;
    for (const std::string& sArgument : commandLine.GetArguments())
        message.add_arguments(sArgument);
    message.set_app_key(ChooseAppKey(options.eType));
    message.set_init_info(options.sStartupInfo);
    message.set_runtime_dll_path(GetThisModulePath());

    const Version_t version = GetRuntimeVersion();
    message.set_version_major(version.unMajor);
    message.set_version_minor(version.unMinor);
    message.set_version_build(version.unBuild);
    return message;
}

// Asked only when no server could be connected to, so these processes can still join one that
// already runs.
EVRInitError CheckMayStartServer(EVRApplicationType eType) {
    if (IsTypeAmong(eType, {VRApplication_Background, VRApplication_RoomView})) {
        LogInfo("Not starting trackhub for %s application.\n", EVRApplicationTypeToString(eType));
        return VRInitError_Init_NoServerForBackgroundApp;
    }
    if (IsAppContainerProcess()) {
        LogInfo("Not starting trackhub inside app container.\n");
        return VRInitError_Init_NoServerForAppContainer;
    }
    return VRInitError_None;
}

/// The server that offers the namespace opens its pipe after it: one that is slow in its start, or
/// was stopped in between, is waited for as long as the namespace answers.
EPipeConnectResult AwaitServerPipe(CIPCPipe& pipe) {
    CPipeConnectWait wait;
    // 50 rounds with waits of 100 ms come to about 5 seconds, besides what the namespace queries
    // take. Each round checks in with the watchdog, as this is one long call on the thread.
    for (int nAttempt = 0; nAttempt < k_nPipeAttempts; ++nAttempt) {
        ThreadWatchdogCheckin();
        wait.Wait(k_pchServerPipeName, k_unPipePollMs);
        switch (QuerySharedResourceNamespace()) {
        case ENamespaceAnswer::Answered:
            break;
        case ENamespaceAnswer::NotAnswering:
            return EPipeConnectResult::NotAnswering;
        case ENamespaceAnswer::NoServer:
            return EPipeConnectResult::NoListener; // It has left.
        }
        // Only a missing listener is worth another round: a connection, a silent server or a
        // failed connect goes straight back to Init.
        if (const EPipeConnectResult eResult = pipe.TryConnect(k_pchServerPipeName);
            eResult != EPipeConnectResult::NoListener)
            return eResult;
    }
    LogInfo("The server that offers the namespace does not open pipe %s\n", k_pchServerPipeName);
    return EPipeConnectResult::NoListener;
}

EVRInitError ReportServerNotAnswering() {
    LogInfo("trackhub is running but not answering. Giving up.\n");
    return VRInitError_IPC_ServerNotAnswering;
}

/// It may be servicing the hardware, serving an application that came first, or keeping a
/// bootstrapper's error for the status application to show. One that has not answered the
/// connect may only be stopped or slow, and other processes may have reached it meanwhile.
bool IsServerNeededAfter(EVRInitError eError, EVRApplicationType eType) {
    // A bootstrapper spares its server after every error but a failed shared state; for the other
    // types only the errors listed by name or by IsServerBusyError do so.
    return IsServerBusyError(eError) || eError == VRInitError_Init_AnotherAppLaunching ||
           eError == VRInitError_IPC_ConnectFailed ||
           eError == VRInitError_IPC_ServerNotAnswering ||
           (eType == VRApplication_Bootstrapper && eError != VRInitError_IPC_SharedStateInitFailed);
}

} // namespace

EVRInitError CAppCore::Init(ServerConnectOptions_t options, IAppCoreHandler* pHandler) {
    m_options = std::move(options);
    m_pipe.SetFailFastWhileUnanswered(true);
    if (m_options.sRuntimeRoot.empty()) {
        LogInfo("Unable to find path to current module, so trackhub can't be started\n");
        return VRInitError_Init_InstallationCorrupt;
    }

    // A server that listens but does not answer may be stopped, and go on later: another one
    // could not have the run folder meanwhile.
    const ENamespaceAnswer eAnswer = QuerySharedResourceNamespace();
    // NoListener also stands for a pipe that was not tried, which is why the next test asks for
    // the namespace's answer again: only a server that answers is waited for.
    EPipeConnectResult eConnected = eAnswer == ENamespaceAnswer::Answered
                                        ? m_pipe.TryConnect(k_pchServerPipeName)
                                        : EPipeConnectResult::NoListener;
    if (eAnswer == ENamespaceAnswer::Answered && eConnected == EPipeConnectResult::NoListener)
        eConnected = AwaitServerPipe(m_pipe);
    if (eAnswer == ENamespaceAnswer::NotAnswering ||
        eConnected == EPipeConnectResult::NotAnswering) {
        return ReportServerNotAnswering();
    }
    // The other results that get this far, a failed connect as much as a missing server, lead on
    // to StartServerAndConnect.
    const bool bServerRuns = eConnected == EPipeConnectResult::Connected;
    // A bootstrapper does not join a server that was there before it: the pipe is closed before
    // any connect message goes out.
    if (bServerRuns && m_options.eType == VRApplication_Bootstrapper) {
        LogInfo("Telling launchgate that the system was already running.\n");
        m_pipe.Close();
        return VRInitError_Init_AlreadyRunning;
    }
    if (const EVRInitError eError = bServerRuns ? ConnectAndOpenState() : StartServerAndConnect())
        return eError;

    // The handler and the flag are set under one lock, so a thread that finds m_bInitialized true
    // in Reconnect also finds the handler to tell of a loss.
    const CIPCPipeLock lock(m_pipe);
    m_pHandler = pHandler;
    m_bInitialized = true;
    m_bLossReported = false;
    return VRInitError_None;
}

EVRInitError CAppCore::StartServerAndConnect() {
    if (const EVRInitError eError = CheckMayStartServer(m_options.eType))
        return eError;
    std::optional<CStartedServer> server = CStartedServer::StartServer(m_options);
    if (!server)
        return VRInitError_IPC_ServerInitFailed;
    if (const EVRInitError eError = server->ConnectPipe(m_pipe)) {
        // A server that runs but is silent may go on later and is left alone. After the other
        // errors it gets its time to exit and is then killed.
        if (eError != VRInitError_IPC_ServerNotAnswering)
            server->WaitForExitOrKill();
        return eError;
    }

    const EVRInitError eError = ConnectAndOpenState();
    if (eError && !IsServerNeededAfter(eError, m_options.eType))
        server->WaitForExitOrKill();
    return eError;
}

// Leaves the pipe connected only on success: Connect closes it on its own errors, and a failed
// shared state closes it here.
EVRInitError CAppCore::ConnectAndOpenState() {
    if (const EVRInitError eError = Connect(false))
        return eError;
    if (m_sharedState.Init())
        return VRInitError_None;

    LogInfo("m_sharedState.BInit(...) failed. Returning VRInitError_IPC_SharedStateInitFailed\n");
    m_pipe.Close();
    return VRInitError_IPC_SharedStateInitFailed;
}

// Repeats one request until the server accepts it, refuses for good or gives no valid response. It
// sends on m_pipe directly, because GetConnectedPipe would enter Reconnect, which itself calls
// this.
EVRInitError CAppCore::Connect(bool bReconnect) {
    const CVRMsg_Connect request = MakeConnectMessage(m_options, bReconnect);
    const bool bAwaitWirelessHeadset =
        IsQuarnStreamingActive() &&
        !IsTypeAmong(m_options.eType, {VRApplication_Background, VRApplication_Utility});
    // Fixed before the first request, so the 10 seconds cover requests and pauses together. With
    // quick answers and pauses of 500 ms that makes about 20 tries.
    const int64_t nWirelessDeadline = GetTicks() + SecondsToTicks(k_flWirelessHeadsetWaitSeconds);

    // The pause is the loop's step, so the first request goes out at once and only repeats are
    // delayed.
    for (;; ThreadWatchdogSleep(k_unConnectRetryDelayMs)) {
        const auto response = SendRequest<VRMsg_Connect>(m_pipe, request, k_unConnectTimeoutMs);
        if (!response) {
            // Read before Close, while the pipe still tells of the request that just failed. After
            // either error IsServerNeededAfter spares a server that this process has started.
            const bool bAnswering = m_pipe.IsPeerAnswering();
            LogInfo("Invalid response to connect message. Connect failed\n");
            m_pipe.Close();
            return bAnswering ? VRInitError_IPC_ConnectFailed : ReportServerNotAnswering();
        }

        const auto eError = static_cast<EVRInitError>(response->error());
        if (eError == VRInitError_None) {
            AcceptConnectResponse(*response, bReconnect);
            return eError;
        }
        const bool bHeadsetMayCome = eError == VRInitError_Driver_WirelessHmdNotConnected &&
                                     bAwaitWirelessHeadset && GetTicks() < nWirelessDeadline;
        // Init_Retry is followed for as long as the server sends it. A missing wireless headset is
        // waited for only until the deadline, and then its error is returned like the rest.
        if (eError != VRInitError_Init_Retry && !bHeadsetMayCome) {
            LogInfo("Received connect response %s. Giving up.\n", EVRInitErrorToString(eError));
            m_pipe.Close();
            return eError;
        }
    }
}

void CAppCore::AcceptConnectResponse(const CVRMsg_ConnectResponse& response, bool bReconnect) {
    LogInfo("Received success response from trackhub connect\n");
    // A response without the flag leaves the setting as it is; Cleanup turns it off.
    if (response.debug_pipe()) {
        LogInfo("Turning on pipe debugging at the server's request\n");
        m_pipe.SetVerbose(true);
    }
    if (!bReconnect) {
        m_unFirstEventIndex = response.event_index();
        m_sLanguage = response.language();
    }
}

void CAppCore::Cleanup() {
    const CIPCPipeLock lock(m_pipe);
    // Cleared under the lock, so a thread that was waiting for it in Reconnect then finds false
    // and does not open the pipe again after Close.
    m_bInitialized = false;
    m_pHandler = nullptr;
    m_pipe.Close();
    m_pipe.SetVerbose(false);
    m_sharedState.Close();
    m_unFirstEventIndex.reset();
}

bool CAppCore::Reconnect() {
    const CIPCPipeLock lock(m_pipe);
    if (!m_bInitialized)
        return false;
    m_pipe.CheckBrokenPipe();
    if (m_pipe.IsConnected())
        return true;

    // The flag stays set through failed attempts and is cleared on success, so ten failed calls
    // after one loss tell the handler once.
    if (m_pHandler && !std::exchange(m_bLossReported, true))
        m_pHandler->OnServerConnectionLost();

    // The pipe's name holds the namespace, so this never reaches a later server, to which none of
    // this process's shared blocks and handles would belong.
    if (!m_pipe.Connect(k_pchServerPipeName))
        return false;
    // On failure Connect has closed the pipe, so the next call starts over from opening it.
    if (const EVRInitError eError = Connect(true)) {
        LogInfo("Failed to reconnect because of error %s\n", EVRInitErrorToString(eError));
        return false;
    }
    m_bLossReported = false;
    LogInfo("Successfully reconnected to server\n");
    return true;
}

// The result of Reconnect is dropped: if the pipe is still closed, the caller's send fails, and
// that is how the error shows.
CIPCPipe& CAppCore::GetConnectedPipe() {
    Reconnect();
    return m_pipe;
}

void CAppCore::SetApplicationType(EVRApplicationType eType) {
    const CIPCPipeLock lock(m_pipe);
    m_options.eType = eType;
}

bool CAppCore::ComputeDistortion(EVREye eEye, float flU, float flV,
                                 DistortionCoordinates_t* pCoordinates) {
    if (!pCoordinates)
        return false;
    CVRMsg_ComputeDistortion request;
    request.set_eye(eEye);
    request.set_u(flU);
    request.set_v(flV);

    const auto response =
        SendRequest<VRMsg_ComputeDistortion>(m_pipe, request, k_unRequestTimeoutMs);
    if (!response || !response->success()) {
        *pCoordinates = {{flU, flV}, {flU, flV}, {flU, flV}};
        return false;
    }
    *pCoordinates = {{response->red_u(), response->red_v()},
                     {response->green_u(), response->green_v()},
                     {response->blue_u(), response->blue_v()}};
    return true;
}

bool CAppCore::ComputeDistortionBatched(EVREye eEye, EVRDistortionChannel eChannel, bool bOutputNdc,
                                        uint32_t nNumCoordinates,
                                        const DistortionCoordinate_t* pInput,
                                        DistortionCoordinate_t* pOutput) {
    VR_ASSERT(nNumCoordinates > 0);
    VR_ASSERT(pInput != nullptr);
    VR_ASSERT(pOutput != nullptr);
    // Repeats the asserted conditions as ordinary code, so that a bad argument still ends in false
    // where an assert lets the call go on.
    if (nNumCoordinates == 0 || !pInput || !pOutput)
        return false;

    CVRMsg_ComputeDistortionBatched request;
    request.set_eye(eEye);
    request.set_channel(eChannel);
    request.set_output_ndc(bOutputNdc);
    for (const DistortionCoordinate_t& point : std::span(pInput, nNumCoordinates)) {
        auto* pCoordinate = request.add_coordinates();
        pCoordinate->set_u(point.u);
        pCoordinate->set_v(point.v);
    }

    const auto response =
        SendRequest<VRMsg_ComputeDistortionBatched>(m_pipe, request, k_unRequestTimeoutMs);
    // On failure pOutput is left untouched, unlike in ComputeDistortion, which falls back to the
    // input point.
    if (!response || !response->success())
        return false;
    // The transform below writes one output for each point in the response: a longer response
    // would run past the end of pOutput, and a shorter one would leave points unset.
    if (static_cast<uint32_t>(response->coordinates_size()) != nNumCoordinates) {
        VR_ASSERT_FAILED("( uint32_t )msgResponse.coordinates_size() == nNumCoordinates");
        return false;
    }
    std::ranges::transform(response->coordinates(), pOutput, [](const auto& point) {
        return DistortionCoordinate_t{point.u(), point.v()};
    });
    return true;
}
