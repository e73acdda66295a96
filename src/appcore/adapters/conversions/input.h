/*
 * Declares the input calls whose signature or record differs from the current interface, each with
 * a number for the version it serves. They share one error type, and the active action set is the
 * one thing that lasts between calls.
 */
#pragma once

#include "tandril/input.h"
#include "tandril/legacy/servicerecords.h"

namespace vr::adapters {

/// Version 1 has one active set for the whole process.
EVRInputError SetActiveActionSet(VRActionSetHandle_t ulActionSet);

// Gives zero until a set has been stored.
VRActionSetHandle_t GetActiveActionSet();
// Updates with the set stored last by SetActiveActionSet, and with that one alone.
EVRInputError UpdateActionState_001();
// The size is handed on as given, so the current interface judges it.
EVRInputError GetDigitalActionData_003(VRActionHandle_t ulAction, DigitalActionData_t* pData,
                                       uint32_t unDataSize);
EVRInputError GetAnalogActionData_003(VRActionHandle_t ulAction, AnalogActionData_t* pData,
                                      uint32_t unDataSize);
// Like GetPoseActionData_005, with no restriction to a device.
EVRInputError GetPoseActionData_003(VRActionHandle_t ulAction, ETrackingUniverseOrigin eOrigin,
                                    float flSecondsFromNow, PoseActionData_t* pData,
                                    uint32_t unDataSize);
// Zero or NaN seconds mean the present frame; other values are a time relative to now.
EVRInputError GetPoseActionData_005(VRActionHandle_t ulAction, ETrackingUniverseOrigin eOrigin,
                                    float flSecondsFromNow, PoseActionData_t* pData,
                                    uint32_t unDataSize, VRInputValueHandle_t ulRestrictToDevice);
// Fills the state first and the bones second. Bones are valid when the result is
// VRInputError_None; with VRInputError_NoData just the state was filled.
EVRInputError GetSkeletalActionData_003(VRActionHandle_t ulAction, EVRSkeletalTransformSpace eSpace,
                                        float flUnused, SkeletalActionData_t* pData,
                                        uint32_t unUnusedSize, VRBoneTransform_t* pBones,
                                        uint32_t unBoneCount);

/// A wrong size is a wrong type to these callers.
EVRInputError GetSkeletalActionData_004(VRActionHandle_t ulAction, SkeletalActionData_004_t* pData,
                                        uint32_t unDataSize);

EVRInputError GetSkeletalSummaryData_005(VRActionHandle_t ulAction, SkeletalSummary_t* pSummary);
EVRInputError GetSkeletalBoneDataCompressed_003(VRActionHandle_t ulAction,
                                                EVRSkeletalTransformSpace eSpace, float flUnused,
                                                void* pBuffer, uint32_t unBufferSize,
                                                uint32_t* punRequiredSize);
// The space has no effect on the result, while the motion range does.
EVRInputError GetSkeletalBoneDataCompressed_004(VRActionHandle_t ulAction,
                                                EVRSkeletalTransformSpace eUnusedSpace,
                                                EVRSkeletalMotionRange eRange, void* pBuffer,
                                                uint32_t unBufferSize, uint32_t* punRequiredSize);
// `peSpace` may be null; otherwise it receives the model space, in which the bones are given.
EVRInputError DecompressSkeletalBoneData_004(const void* pBuffer, uint32_t unBufferSize,
                                             EVRSkeletalTransformSpace* peSpace,
                                             VRBoneTransform_t* pBones, uint32_t unBoneCount);
EVRInputError TriggerHapticVibrationAction_003(VRActionHandle_t ulAction,
                                               float flStartSecondsFromNow, float flDurationSeconds,
                                               float flFrequency, float flAmplitude);
EVRInputError GetOriginLocalizedName_004(VRInputValueHandle_t ulOrigin, char* pchBuffer,
                                         uint32_t unBufferSize);
// Needs a record of exactly the declared size, and leaves it alone on failure.
EVRInputError GetOriginTrackedDeviceInfo_001(VRInputValueHandle_t ulOrigin,
                                             OriginTrackedDeviceInfo_001_t* pInfo,
                                             uint32_t unInfoSize);

} // namespace vr::adapters
