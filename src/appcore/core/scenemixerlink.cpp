#include "appcore/core/scenemixerlink.h"

#include "appcore/core/clientobjects.h"
#include "vrcommon/context/interfacecontext.h"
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

    vr_internal::CacheOverlayInterfaces(CreateRegisteredInterface);
    return VRInitError_None;
}

void CSceneMixerLink::Disconnect() {
    const std::scoped_lock lock(m_connectMutex);
    m_eConnectResult.reset();
}

// The answers of a process that has not reached a compositor.

void CSceneMixerLink::ClearStartHoldOff() {}

void CSceneMixerLink::OnServerConnectionLost() {}

bool CSceneMixerLink::CaptureSceneFocus() {
    return false;
}

std::optional<HandedOutPose_t> CSceneMixerLink::GetLastPose(TrackedDeviceIndex_t) {
    return std::nullopt;
}

std::optional<bool> CSceneMixerLink::IsMotionSmoothingSupported() {
    return std::nullopt;
}
