/*
 * Carries earlier system calls to the latest interface, mostly by adding the sizes and options
 * that they lack. Events take a longer path: version 2 polls through version 10, which leaves the
 * conversion from the current record to PollEarlierEvent. The seated reset goes to the chaperone
 * interface instead.
 */
#include "appcore/adapters/conversions/system.h"

#include "appcore/adapters/earlierevent.h"
#include "appcore/adapters/latest.h"
#include "tandril/chaperone.h"

#include <cstring>

namespace vr::adapters {

HmdMatrix44_t GetProjectionMatrix_013(EVREye eEye, float flNear, float flFar, int32_t) {
    return Latest<IVRSystem>().GetProjectionMatrix(eEye, flNear, flFar);
}

DistortionCoordinates_t ComputeDistortion_013(EVREye eEye, float flU, float flV) {
    // Zeroed first, because the result of the call is dropped and the record is returned whatever
    // it was.
    DistortionCoordinates_t coordinates{};
    Latest<IVRSystem>().ComputeDistortion(eEye, flU, flV, &coordinates);
    return coordinates;
}

HiddenAreaMesh_t GetHiddenAreaMesh_013(EVREye eEye) {
    return Latest<IVRSystem>().GetHiddenAreaMesh(eEye, HiddenAreaMesh_Standard);
}

void GetOutputDevice_016(uint64_t* pulDevice, ETextureType eTextureType) {
    Latest<IVRSystem>().GetOutputDevice(pulDevice, eTextureType, nullptr);
}

void ResetSeatedZeroPose() {
    Latest<IVRChaperone>().ResetZeroPoseForOrigin(TrackingUniverseSeated);
}

bool PollNextEvent_002(VREvent_002_t* pEvent) {
    VREvent_010_t event;
    // A null pointer is refused before polling, so no event is taken from the queue and lost.
    if (!pEvent || !PollNextEvent_010(&event))
        return false;
    *pEvent = {event.eType, event.unDeviceIndex, 0, 0};
    // The leading bytes of the event's data are taken over bit for bit as the value, not
    // converted. This must follow the assignment above, which writes the whole record.
    std::memcpy(&pEvent->flValue, event.data, sizeof(pEvent->flValue));
    return true;
}

bool PollNextEvent_010(VREvent_010_t* pEvent) {
    // The lambda polls into a record of the current type and size; the caller's smaller knowledge
    // of events stays outside it.
    return PollEarlierEvent(pEvent, [](VREvent_t& event) {
        return Latest<IVRSystem>().PollNextEvent(&event, sizeof(event));
    });
}

bool PollNextEventWithPose_010(ETrackingUniverseOrigin eOrigin, VREvent_010_t* pEvent,
                               TrackedDevicePose_t* pPose) {
    return PollEarlierEvent(pEvent, [&](VREvent_t& event) {
        return Latest<IVRSystem>().PollNextEventWithPose(eOrigin, &event, sizeof(event), pPose);
    });
}

bool GetControllerState_012(TrackedDeviceIndex_t unDevice, VRControllerState_t* pState) {
    // Version 12 callers pass no size, so they are taken to hold a whole VRControllerState_t.
    return Latest<IVRSystem>().GetControllerState(unDevice, pState, sizeof(*pState));
}

bool GetControllerStateWithPose_012(ETrackingUniverseOrigin eOrigin, TrackedDeviceIndex_t unDevice,
                                    VRControllerState_t* pState, TrackedDevicePose_t* pPose) {
    return Latest<IVRSystem>().GetControllerStateWithPose(eOrigin, unDevice, pState,
                                                          sizeof(*pState), pPose);
}

bool IsInputTakenByAnotherProcess() {
    // The answer is the reverse of the latest interface's: true here means that input is not
    // available.
    return !Latest<IVRSystem>().IsInputAvailable();
}

} // namespace vr::adapters
