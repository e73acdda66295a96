#include "appcore/core/scenemixerlink.h"

#include "appcore/core/clientobjects.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/names/enumnames.h"
#include "vrcommon/registry/interfaceregistry.h"
#include "vrcore/process.h"

using namespace vr;

EVRInitError CSceneMixerLink::ConnectSceneMixer() {
    const std::scoped_lock lock(m_connectMutex);
    if (m_eConnectResult)
        return *m_eConnectResult;
    const EVRInitError eError = TryConnect();
    if (eError != VRInitError_Init_HmdNotFound)
        m_eConnectResult = eError;
    return eError;
}

EVRInitError CSceneMixerLink::TryConnect() {
    const TrackingState_t* pTracking = m_objects.connection.GetTrackingState().GetUnlocked();
    if (pTracking && pTracking->unCompositorProcessId == ProcessGetCurrentId())
        return VRInitError_None;
    if (!m_objects.HasHeadset())
        return VRInitError_Init_HmdNotFound;

    if (const EVRInitError eError = m_objects.sceneMixer.Connect(
            m_objects.driverDirect ? &*m_objects.driverDirect : nullptr)) {
        return eError;
    }
    if (!m_objects.overlays.Init())
        return VRInitError_Compositor_OverlayInitFailed;
    vr_internal::CacheOverlayInterfaces(CreateRegisteredInterface);
    return VRInitError_None;
}

void CSceneMixerLink::Disconnect() {
    const std::scoped_lock lock(m_connectMutex);
    m_objects.overlayViews.Shutdown();
    m_objects.sceneMixer.Shutdown();
    m_limitedClient.reset();
    m_eConnectResult.reset();
}

void CSceneMixerLink::CreateLimitedClient() {
    m_limitedClient.emplace(
        SceneMixerBlocks_t{m_objects.compositorState, m_objects.systemLayerState});
    if (const EVRInitError eError = m_limitedClient->InitLimited()) {
        m_limitedClient.reset();
        LogInfo("Init of CSceneMixerClientBase failed with %s\n", EVRInitErrorToString(eError));
    }
}

void CSceneMixerLink::ClearStartHoldOff() {
    m_objects.sceneMixer.GetConnection().ClearStartHoldOff();
}

void CSceneMixerLink::OnServerConnectionLost() {
    m_objects.sceneMixer.GetSharedTextures().OnServerConnectionLost();
}

bool CSceneMixerLink::CaptureSceneFocus() {
    return m_objects.sceneMixer.IsConnected() && m_objects.sceneMixer.CaptureSceneFocus();
}

CSceneMixerClientBase* CSceneMixerLink::GetReader() {
    if (m_limitedClient)
        return &*m_limitedClient;
    return m_objects.sceneMixer.IsConnected() ? &m_objects.sceneMixer : nullptr;
}

std::optional<HandedOutPose_t> CSceneMixerLink::GetLastPose(TrackedDeviceIndex_t unDevice) {
    CSceneMixerClientBase* pReader = GetReader();
    TrackedDevicePose_t pose;
    if (!pReader || pReader->CopyLatestDevicePose(unDevice, &pose, nullptr))
        return std::nullopt;
    return HandedOutPose_t{pose, pReader->GetPoseSpace()};
}

std::optional<bool> CSceneMixerLink::IsMotionSmoothingSupported() {
    if (!m_objects.sceneMixer.IsConnected())
        return std::nullopt;
    return m_objects.sceneMixer.IsMotionSmoothingSupported();
}
