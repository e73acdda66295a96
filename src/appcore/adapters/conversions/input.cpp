/*
 * Serves earlier versions of the input interface by filling in arguments they lacked, dropping
 * ones that are gone and converting records whose layout changed. Calls go straight to the current
 * input interface, apart from those that first pass through a later variant here, such as
 * GetPoseActionData_003 through GetPoseActionData_005. The one piece of shared state is the active
 * action set: SetActiveActionSet stores it and UpdateActionState_001 uses it, so the set has to be
 * stored before the update that should see it.
 */
#include "appcore/adapters/conversions/input.h"

#include "appcore/adapters/latest.h"
#include "vrcore/strings.h"

#include <cmath>

namespace vr::adapters {

namespace {

// Passed where an earlier signature has no device restriction, so the action is read or triggered
// without narrowing it to one device.
constexpr VRInputValueHandle_t k_ulAnyDevice = 0;
// Has each bit set, which asks for each section of the name.
constexpr uint32_t k_unAllNameSections = ~0u;

// Atomic so that one thread may store the set while another updates. It is zero until
// SetActiveActionSet is first called.
std::atomic<VRActionSetHandle_t> g_ulActiveSet = 0;

} // namespace

EVRInputError SetActiveActionSet(VRActionSetHandle_t ulActionSet) {
    g_ulActiveSet = ulActionSet;
    return VRInputError_None;
}

VRActionSetHandle_t GetActiveActionSet() {
    return g_ulActiveSet;
}

EVRInputError UpdateActionState_001() {
    // Value initialization leaves the remaining fields at zero, so the set carries no device
    // restriction and no secondary set. The current call takes an array, here with a count of 1.
    ActiveActionSet_t set{};
    set.ulActionSet = g_ulActiveSet;
    return Latest<IVRInput>().UpdateActionState(&set, sizeof(set), 1);
}

EVRInputError GetDigitalActionData_003(VRActionHandle_t ulAction, DigitalActionData_t* pData,
                                       uint32_t unDataSize) {
    return Latest<IVRInput>().GetDigitalActionData(ulAction, pData, unDataSize, k_ulAnyDevice);
}

EVRInputError GetAnalogActionData_003(VRActionHandle_t ulAction, AnalogActionData_t* pData,
                                      uint32_t unDataSize) {
    return Latest<IVRInput>().GetAnalogActionData(ulAction, pData, unDataSize, k_ulAnyDevice);
}

EVRInputError GetPoseActionData_003(VRActionHandle_t ulAction, ETrackingUniverseOrigin eOrigin,
                                    float flSecondsFromNow, PoseActionData_t* pData,
                                    uint32_t unDataSize) {
    return GetPoseActionData_005(ulAction, eOrigin, flSecondsFromNow, pData, unDataSize,
                                 k_ulAnyDevice);
}

EVRInputError GetPoseActionData_005(VRActionHandle_t ulAction, ETrackingUniverseOrigin eOrigin,
                                    float flSecondsFromNow, PoseActionData_t* pData,
                                    uint32_t unDataSize, VRInputValueHandle_t ulRestrictToDevice) {
    IVRInput& input = Latest<IVRInput>();
    // Zero selects the call for the present frame instead of a prediction. NaN compares unequal to
    // zero, so it needs its own test to take the same path and stay out of the time arithmetic.
    if (flSecondsFromNow == 0 || std::isnan(flSecondsFromNow))
        return input.GetPoseActionDataNow(ulAction, eOrigin, pData, unDataSize, ulRestrictToDevice);
    return input.GetPoseActionDataRelativeToNow(ulAction, eOrigin, flSecondsFromNow, pData,
                                                unDataSize, ulRestrictToDevice);
}

// Joins two current calls, one for the action's state and one for its bones. The time and size
// arguments are ignored.
EVRInputError GetSkeletalActionData_003(VRActionHandle_t ulAction, EVRSkeletalTransformSpace eSpace,
                                        float, SkeletalActionData_t* pData, uint32_t,
                                        VRBoneTransform_t* pBones, uint32_t unBoneCount) {
    if (!pData)
        return VRInputError_InvalidParam;
    // Reading into a local record keeps the caller's one untouched if the call fails. Its own size
    // is passed, not the caller's.
    SkeletalActionData_t data{};
    if (const EVRInputError eError =
            Latest<IVRInput>().GetSkeletalActionData(ulAction, &data, sizeof(data)))
        return eError;
    *pData = data;
    // An inactive action still fills `*pData`, but the bones are not written. A caller that gets
    // VRInputError_NoData can therefore read the state and must not read the bones.
    if (!data.bActive)
        return VRInputError_NoData;
    return Latest<IVRInput>().GetSkeletalBoneData(
        ulAction, eSpace, SkeletalMotionRange_WithController, pBones, unBoneCount);
}

EVRInputError GetSkeletalActionData_004(VRActionHandle_t ulAction, SkeletalActionData_004_t* pData,
                                        uint32_t unDataSize) {
    // The size is tested before the pointer, so a null record with a wrong size yields
    // VRInputError_WrongType. `sizeof` does not evaluate its operand, which makes the test valid
    // for null too.
    if (unDataSize != sizeof(*pData))
        return VRInputError_WrongType;
    if (!pData)
        return VRInputError_InvalidParam;
    SkeletalActionData_t data{};
    if (const EVRInputError eError =
            Latest<IVRInput>().GetSkeletalActionData(ulAction, &data, sizeof(data)))
        return eError;
    *pData = {data.bActive, data.ulActiveOrigin, 0};
    // The earlier record holds the bone count, which now comes from a separate call. If that call
    // fails the count is set to 0 and the function still succeeds, as the state itself was read.
    if (Latest<IVRInput>().GetBoneCount(ulAction, &pData->unBoneCount))
        pData->unBoneCount = 0;
    return VRInputError_None;
}

EVRInputError GetSkeletalSummaryData_005(VRActionHandle_t ulAction, SkeletalSummary_t* pSummary) {
    // The earlier signature has no choice of source, so the summary is taken from the animation
    // data.
    return Latest<IVRInput>().GetSkeletalSummaryData(ulAction, SkeletalSummarySource_Animation,
                                                     pSummary);
}

EVRInputError GetSkeletalBoneDataCompressed_003(VRActionHandle_t ulAction,
                                                EVRSkeletalTransformSpace eSpace, float,
                                                void* pBuffer, uint32_t unBufferSize,
                                                uint32_t* punRequiredSize) {
    // The space is handed on for the sake of the signature, but the next function ignores it. The
    // motion range is fixed to the one with a controller in hand.
    return GetSkeletalBoneDataCompressed_004(ulAction, eSpace, SkeletalMotionRange_WithController,
                                             pBuffer, unBufferSize, punRequiredSize);
}

EVRInputError GetSkeletalBoneDataCompressed_004(VRActionHandle_t ulAction,
                                                EVRSkeletalTransformSpace,
                                                EVRSkeletalMotionRange eRange, void* pBuffer,
                                                uint32_t unBufferSize, uint32_t* punRequiredSize) {
    return Latest<IVRInput>().GetSkeletalBoneDataCompressed(ulAction, eRange, pBuffer, unBufferSize,
                                                            punRequiredSize);
}

EVRInputError DecompressSkeletalBoneData_004(const void* pBuffer, uint32_t unBufferSize,
                                             EVRSkeletalTransformSpace* peSpace,
                                             VRBoneTransform_t* pBones, uint32_t unBoneCount) {
    // Compressed data carries no choice of space for these callers: the bones are requested in
    // model space and that is what is reported. The report is written before the call, so it is
    // set even when decompression fails.
    if (peSpace)
        *peSpace = SkeletalTransformSpace_Model;
    return Latest<IVRInput>().DecompressSkeletalBoneData(
        pBuffer, unBufferSize, SkeletalTransformSpace_Model, pBones, unBoneCount);
}

EVRInputError TriggerHapticVibrationAction_003(VRActionHandle_t ulAction,
                                               float flStartSecondsFromNow, float flDurationSeconds,
                                               float flFrequency, float flAmplitude) {
    return Latest<IVRInput>().TriggerHapticVibrationAction(ulAction, flStartSecondsFromNow,
                                                           flDurationSeconds, flFrequency,
                                                           flAmplitude, k_ulAnyDevice);
}

EVRInputError GetOriginLocalizedName_004(VRInputValueHandle_t ulOrigin, char* pchBuffer,
                                         uint32_t unBufferSize) {
    return Latest<IVRInput>().GetOriginLocalizedName(ulOrigin, pchBuffer, unBufferSize,
                                                     k_unAllNameSections);
}

EVRInputError GetOriginTrackedDeviceInfo_001(VRInputValueHandle_t ulOrigin,
                                             OriginTrackedDeviceInfo_001_t* pInfo,
                                             uint32_t unInfoSize) {
    // The size must match exactly; a larger record is refused just like a smaller one.
    if (!pInfo || unInfoSize != sizeof(*pInfo))
        return VRInputError_InvalidParam;
    OriginTrackedDeviceInfo_t info{};
    if (const EVRInputError eError =
            Latest<IVRInput>().GetOriginTrackedDeviceInfo(ulOrigin, &info, sizeof(info)))
        return eError;
    *pInfo = {info.unDevice, {}};
    // The assignment above set the device and emptied the text, which is then copied separately
    // between the two record types.
    SafeStrCopy(pInfo->rchRenderModelComponent, info.rchRenderModelComponent);
    return VRInputError_None;
}

} // namespace vr::adapters
