#include "drivers/kontra/serverdriverkontra.h"

#include "tandril/drivermanager.h"
#include "tandril/ipcresourcemanager.h"
#include "vrcommon/driverlog/driverlogrelay.h"

using namespace vr;

namespace {} // namespace

EVRInitError CServerDriver_Kontra::Init(IVRDriverContext* pContext) {
    if (const EVRInitError eError = m_services.Init(pContext))
        return eError;
    if (!pContext->GetGenericInterface(IVRDriverManager_Version) ||
        !pContext->GetGenericInterface(IVRResources_Version))
        return VRInitError_Init_InterfaceNotFound;
    InitDriverLog(m_services.pLog);
    m_tracker.emplace(m_services);
    m_thread.emplace(*m_tracker);
    if (!m_thread->Start()) {
        m_thread.reset();
        m_tracker.reset();
        CleanupDriverLog();
        return VRInitError_Driver_Failed;
    }
    return VRInitError_None;
}

void CServerDriver_Kontra::Cleanup() {
    CleanupDriverLog();
    m_thread.reset();
    m_tracker.reset();
}

void CServerDriver_Kontra::RunFrame() {
    VREvent_t event;
    while (m_services.pHost->PollNextEvent(&event, sizeof(event))) {
        if (event.eType == VREvent_Input_HapticVibration && m_tracker)
            m_tracker->PlayVibration(event.data.haptic);
    }
}
