#include "vrcommon/sharedstate/globalevents.h"

#include "tandril/internal/scenemixersysteminternal.h"
#include "vrcommon/context/interfacecontext.h"

using namespace vr;

void PostGlobalEvent(EVREventType eType, const VREventData_t& data, uint32_t unProcessId) {
    if (ISceneMixerSystemInternal* pSystem = vr_internal::SceneMixerSystemInternal())
        pSystem->PostGlobalEvent({eType, k_unTrackedDeviceIndexInvalid, 0, data}, unProcessId);
}

void PostOverlayEvent(VROverlayHandle_t ulOverlay, EVREventType eType, const VREventData_t& data) {
    if (ISceneMixerSystemInternal* pSystem = vr_internal::SceneMixerSystemInternal())
        pSystem->PostOverlayEvent(ulOverlay, {eType, k_unTrackedDeviceIndexInvalid, 0, data});
}
