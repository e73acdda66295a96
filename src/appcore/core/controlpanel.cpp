#include "appcore/core/controlpanel.h"

#include "appcore/core/clientobjects.h"
#include "appcore/core/logforwarder.h"
#include "appcore/core/scenemixerlink.h"
#include "generated_proto/vr_device_messages.pb.h"
#include "generated_proto/vr_session_messages.pb.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/overlays/sharedoverlay.h"
#include "vrcommon/sharedstate/fademessages.h"
#include "vrcore/process.h"
#include "vrcore/strings.h"

using namespace vr;

namespace {

using DisplayList_t = CVRMsg_GetDisplayInfoResponse;

constexpr uint32_t k_unWebRootTimeoutMs = 10'000;

CVRMsg_GetDriverInfoResponse GetDrivers(CAppCore& connection) {
    return connection.SendMessageAndWait<VRMsg_GetDriverInfo>({}).value_or(
        CVRMsg_GetDriverInfoResponse());
}

DisplayList_t GetDisplays(CAppCore& connection, const char* pchDriver) {
    CVRMsg_GetDisplayInfo request;
    request.set_driver_name(EmptyIfNull(pchDriver));
    return connection.SendMessageAndWait<VRMsg_GetDisplayInfo>(request).value_or(DisplayList_t());
}

std::optional<DisplayList_t::DisplayInfo> FindDisplay(CAppCore& connection, const char* pchDriver,
                                                      const char* pchDisplay) {
    const DisplayList_t list = GetDisplays(connection, pchDriver);
    for (const auto& display : list.displays()) {
        if (StringEqualsIgnoreCase(display.display_id(), EmptyIfNull(pchDisplay)))
            return display;
    }
    return std::nullopt;
}

bool RequestQuit(CAppCore& connection, uint32_t unPid, bool bForce, bool bRestart) {
    CVRMsg_QuitProcessRequest request;
    request.set_process_id(unPid);
    request.set_force(bForce);
    request.set_for_restart(bRestart);
    const auto response = connection.SendMessageAndWait<VRMsg_QuitProcessRequest>(request);
    return response && response->success();
}

} // namespace

CVRControlPanel::CVRControlPanel(CClientObjects& objects, CSceneMixerLink& sceneMixer,
                                 CLogForwarder& logForwarder, SystemLauncher_t launchForStatusPanel)
    : m_objects(objects), m_connection(objects.connection), m_sceneMixer(sceneMixer),
      m_logForwarder(logForwarder), m_launchForStatusPanel(std::move(launchForStatusPanel)) {}

uint32_t CVRControlPanel::GetDriverCount() {
    return GetDrivers(m_connection).drivers_size();
}

uint32_t CVRControlPanel::GetDriverName(uint32_t unIndex, char* pchBuffer, uint32_t unBufferSize) {
    const CVRMsg_GetDriverInfoResponse list = GetDrivers(m_connection);
    if (std::cmp_greater_equal(unIndex, list.drivers_size()))
        return 0;
    return CopyStringToBuffer(list.drivers(unIndex).name(), pchBuffer, unBufferSize);
}

EVRInitError CVRControlPanel::GetDriverHmdError(const char* pchDriver) {
    if (!pchDriver || !*pchDriver) {
        const auto pTracking = m_connection.GetTrackingState().Lock();
        return pTracking ? pTracking->eHmdError : VRInitError_Init_NotInitialized;
    }
    CVRMsg_GetDriverDetail request;
    request.set_driver_name(pchDriver);
    const auto response = m_connection.SendMessageAndWait<VRMsg_GetDriverDetail>(request);
    return response ? static_cast<EVRInitError>(response->init_error())
                    : VRInitError_Init_InstallationNotFound;
}

uint32_t CVRControlPanel::GetDisplayCount(const char* pchDriver) {
    return GetDisplays(m_connection, pchDriver).displays_size();
}

uint32_t CVRControlPanel::GetDisplayName(const char* pchDriver, uint32_t unIndex, char* pchBuffer,
                                         uint32_t unBufferSize) {
    const DisplayList_t list = GetDisplays(m_connection, pchDriver);
    if (std::cmp_greater_equal(unIndex, list.displays_size()))
        return 0;
    return CopyStringToBuffer(list.displays(unIndex).display_id(), pchBuffer, unBufferSize);
}

uint32_t CVRControlPanel::GetDisplayModelNumber(const char* pchDriver, const char* pchDisplay,
                                                char* pchBuffer, uint32_t unBufferSize) {
    const auto display = FindDisplay(m_connection, pchDriver, pchDisplay);
    return display ? CopyStringToBuffer(display->model_number(), pchBuffer, unBufferSize) : 0;
}

uint32_t CVRControlPanel::GetDisplaySerialNumber(const char* pchDriver, const char* pchDisplay,
                                                 char* pchBuffer, uint32_t unBufferSize) {
    const auto display = FindDisplay(m_connection, pchDriver, pchDisplay);
    return display ? CopyStringToBuffer(display->serial_number(), pchBuffer, unBufferSize) : 0;
}

bool CVRControlPanel::QuitProcess(uint32_t unPid, bool bRestart) {
    return unPid == 0 ? QuitAll(bRestart) : RequestQuit(m_connection, unPid, false, false);
}

bool CVRControlPanel::ForceQuitProcess(uint32_t unPid) {
    if (unPid == 0) {
        LogInfo("Rejecting attempt to ForceQuitProcess with 0\n");
        return false;
    }
    return RequestQuit(m_connection, unPid, true, false);
}

bool CVRControlPanel::QuitAll(bool bRestart) {
    return RequestQuit(m_connection, 0, false, bRestart);
}

void CVRControlPanel::SetMasterProcess() {
    CVRMsg_SetMasterProcess request;
    request.set_process_id(ProcessGetCurrentId());
    m_connection.SendMessageAndWait<VRMsg_SetMasterProcess>(request);
}

bool CVRControlPanel::SetMasterProcessRestartHint() {
    CVRMsg_SetMasterProcessRestartHint request;
    request.set_process_id(ProcessGetCurrentId());
    const auto response =
        m_connection.SendMessageAndWait<VRMsg_SetMasterProcessRestartHint>(request);
    return response && response->accepted();
}

void CVRControlPanel::StartAutolaunchOverlays() {
    m_connection.SendMessage<VRMsg_StartAutolaunchOverlays>();
}

void CVRControlPanel::AbortApplicationTransition() {
    m_connection.SendMessage<VRMsg_AbortApplicationTransition>();
}

void CVRControlPanel::PowerOffTrackedDevice(TrackedDeviceIndex_t unDevice) {
    CVRMsg_PowerOffTrackedDevice request;
    request.set_device_index(unDevice);
    m_connection.SendMessage<VRMsg_PowerOffTrackedDevice>(request);
}

void CVRControlPanel::SetTrackingStateValue(uint32_t unValue) {
    if (const auto pTracking = m_connection.GetTrackingState().Lock())
        pTracking->unDisplayedSystemState = unValue;
}

uint32_t CVRControlPanel::GetTrackingStateValue() {
    const auto pTracking = m_connection.GetTrackingState().Lock();
    return pTracking ? pTracking->unDisplayedSystemState : 0;
}

void CVRControlPanel::LogMessageToServer(uint64_t ulTarget, const char* pchLogName,
                                         uint32_t unTimeMs, uint32_t unLevel, const char* pchText) {
    m_logForwarder.OnLogMessage(ulTarget, pchLogName, unTimeMs, unLevel, pchText);
}

bool CVRControlPanel::WritePropertyDataToFile(const char* pchPath) {
    CVRMsg_WritePropertyDataToFile request;
    request.set_file_path(EmptyIfNull(pchPath));
    const auto response = m_connection.SendMessageAndWait<VRMsg_WritePropertyDataToFile>(request);
    return response && response->success();
}

uint64_t CVRControlPanel::GetWebServerSecret() {
    const WebServerState_t* pState = m_objects.webServerState.GetUnlocked();
    return pState ? pState->ulSecret : 0;
}

ESceneMixerError CVRControlPanel::RegisterExternalWebRoot(const char* pchPath) {
    if (!m_sceneMixer.CaptureSceneFocus())
        return SceneMixerError_DoNotHaveFocus;
    CVRMsg_RegisterExternalWebRoot request;
    request.set_root_path(EmptyIfNull(pchPath));
    const auto response = m_connection.SendMessageAndWait<VRMsg_RegisterExternalWebRoot>(
        request, k_unWebRootTimeoutMs);
    return response && response->loaded() ? SceneMixerError_None : SceneMixerError_RequestFailed;
}

void CVRControlPanel::SetCameraRoomViewForSceneApps(bool bEnabled) {
    Json::Value message;
    message["type"] = "set_camera_roomview_enabled_forsceneapps";
    message["enabled"] = bEnabled;
    if (IAppCoreInternal* pRoot = vr_internal::AppCoreInternal())
        pRoot->SendWebMessageJson(k_pchSystemLayerMailbox, message);
}

bool CVRControlPanel::GetCameraRoomViewForSceneApps() {
    const SystemLayerSharedState_t* pState = m_objects.systemLayerState.GetUnlocked();
    return pState && pState->bRoomViewForSceneApps;
}

void CVRControlPanel::SetNotificationsAllowed(bool bAllowed) {
    if (const auto pState = m_objects.systemLayerState.Lock())
        SystemLayerState_SetEnabledFlag(*pState, bAllowed);
}

bool CVRControlPanel::GetNotificationsAllowed() {
    const SystemLayerSharedState_t* pState = m_objects.systemLayerState.GetUnlocked();
    return pState && pState->bDashboardSummonAllowed;
}

void CVRControlPanel::MarkOverlayFlag(VROverlayHandle_t ulOverlay) {
    const std::optional<uint32_t> unSlot = GetOverlaySlot(ulOverlay);
    const auto pState = m_objects.systemLayerState.Lock();
    if (pState && unSlot &&
        MakeOverlayHandle(pState->overlayKeys[*unSlot].unSerial, *unSlot) == ulOverlay) {
        pState->overlays[*unSlot].ucStateBits |= OverlayState_SecondaryPass;
    }
}
