/*
 * Declares the system calls of earlier versions, each with the signature its callers were built
 * for. The number in a name is that of an interface version.
 */
#pragma once

#include "tandril/legacy/systemrecords.h"
#include "tandril/system.h"

namespace vr::adapters {

// The last argument is ignored.
HmdMatrix44_t GetProjectionMatrix_013(EVREye eEye, float flNear, float flFar, int32_t nUnused);
// Returns the coordinates by value, so a failure cannot be told apart from the result.
DistortionCoordinates_t ComputeDistortion_013(EVREye eEye, float flU, float flV);
HiddenAreaMesh_t GetHiddenAreaMesh_013(EVREye eEye);
void GetOutputDevice_016(uint64_t* pulDevice, ETextureType eTextureType);
void ResetSeatedZeroPose();
// Returns false for a null pEvent as well as when no event was polled.
bool PollNextEvent_002(VREvent_002_t* pEvent);
bool PollNextEvent_010(VREvent_010_t* pEvent);
bool PollNextEventWithPose_010(ETrackingUniverseOrigin eOrigin, VREvent_010_t* pEvent,
                               TrackedDevicePose_t* pPose);
bool GetControllerState_012(TrackedDeviceIndex_t unDevice, VRControllerState_t* pState);
bool GetControllerStateWithPose_012(ETrackingUniverseOrigin eOrigin, TrackedDeviceIndex_t unDevice,
                                    VRControllerState_t* pState, TrackedDevicePose_t* pPose);
bool IsInputTakenByAnotherProcess();

} // namespace vr::adapters
