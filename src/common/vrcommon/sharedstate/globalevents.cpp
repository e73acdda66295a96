/*
 * Wraps type, device and data into an event of age 0 and passes it to the client library's
 * internal system interface, addressed to a process or to an overlay.
 */
#include "vrcommon/sharedstate/globalevents.h"

#include "tandril/internal/scenemixersysteminternal.h"
#include "vrcommon/context/interfacecontext.h"

using namespace vr;

void PostGlobalEvent(EVREventType eType, const VREventData_t& data, uint32_t unProcessId,
                     TrackedDeviceIndex_t unDevice) {
    // Looked up anew for each post, so no pointer is kept here.
    if (ISceneMixerSystemInternal* pSystem = vr_internal::SceneMixerSystemInternal())
        pSystem->PostGlobalEvent({eType, unDevice, 0, data}, unProcessId);
}

void PostOverlayEvent(VROverlayHandle_t ulOverlay, EVREventType eType, const VREventData_t& data,
                      TrackedDeviceIndex_t unDevice) {
    if (ISceneMixerSystemInternal* pSystem = vr_internal::SceneMixerSystemInternal())
        pSystem->PostOverlayEvent(ulOverlay, {eType, unDevice, 0, data});
}
