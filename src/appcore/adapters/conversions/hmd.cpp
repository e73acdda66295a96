/*
 * Answers headset questions of earlier interface versions with calls on the current system and
 * extended display interfaces. Head poses are predicted in the seated space. GetCurrentHeadPose
 * and GetEyeMatrices both go through GetHeadPose, so they share its rule that zero seconds means
 * the moment the next frame is seen. The property getters are thin forwards for the headset, while
 * GetTrackedDeviceInfo builds a whole record for each device index. No state is kept between
 * calls.
 */
#include "appcore/adapters/conversions/hmd.h"

#include "appcore/adapters/latest.h"
#include "tandril/extendeddisplay.h"
#include "vrcommon/math/matrix34.h"
#include "vrcommon/math/matrix44.h"

namespace vr::adapters {

namespace {

constexpr TrackedDeviceIndex_t k_unHeadset = k_unTrackedDeviceIndex_Hmd;

// Adds the time left in the current refresh to the display's own delay from vsync to photons. At
// 90 Hz a refresh lasts about 11.1 ms, so 4 ms after a vsync with a delay of 10 ms gives 7.1 + 10
// = 17.1 ms.
float GetSecondsUntilPhotons(IVRSystem& system) {
    float flSinceVsync = 0;
    system.GetTimeSinceLastVsync(&flSinceVsync, nullptr);
    const float flFrequency =
        system.GetFloatTrackedDeviceProperty(k_unHeadset, Prop_DisplayFrequency_Float);
    // A frequency of zero or less would make the division meaningless, so the wait for vsync then
    // counts as zero and just the photon delay remains.
    const float flUntilVsync = flFrequency > 0 ? 1 / flFrequency - flSinceVsync : 0;
    return flUntilVsync +
           system.GetFloatTrackedDeviceProperty(k_unHeadset, Prop_SecondsFromVsyncToPhotons_Float);
}

TrackedDeviceInfo_t DescribeDevice(IVRSystem& system, TrackedDeviceIndex_t unDevice) {
    TrackedDeviceInfo_t info{};
    // Taking the text by `auto&` keeps its array type, so `sizeof(text)` is the capacity of each
    // field and not the size of a pointer.
    const auto readText = [&](ETrackedDeviceProperty eProperty, auto& text) {
        system.GetStringTrackedDeviceProperty(unDevice, eProperty, text, sizeof(text));
    };
    readText(Prop_TrackingSystemName_String, info.rchTrackingSystem);
    readText(Prop_SerialNumber_String, info.rchSerialNumber);
    readText(Prop_ModelNumber_String, info.rchModelNumber);
    readText(Prop_RenderModelName_String, info.rchRenderModel);
    info.eClass = system.GetTrackedDeviceClass(unDevice);
    info.bConnected = system.IsTrackedDeviceConnected(unDevice);
    info.bWillDriftInYaw = system.GetBoolTrackedDeviceProperty(unDevice, Prop_WillDriftInYaw_Bool);
    info.bReportsTimeSinceVsync =
        system.GetBoolTrackedDeviceProperty(unDevice, Prop_ReportsTimeSinceVSync_Bool);
    info.flSecondsFromVsyncToPhotons =
        system.GetFloatTrackedDeviceProperty(unDevice, Prop_SecondsFromVsyncToPhotons_Float);
    info.flDisplayFrequency =
        system.GetFloatTrackedDeviceProperty(unDevice, Prop_DisplayFrequency_Float);
    return info;
}

} // namespace

void GetEyeOutputViewport_002(EVREye eEye, int32_t, uint32_t* punX, uint32_t* punY,
                              uint32_t* punWidth, uint32_t* punHeight) {
    Latest<IVRExtendedDisplay>().GetEyeOutputViewport(eEye, punX, punY, punWidth, punHeight);
}

HmdMatrix44_t GetEyeToHeadMatrix44(EVREye eEye) {
    return Matrix44_FromMatrix34(Latest<IVRSystem>().GetEyeToHeadTransform(eEye));
}

bool GetHeadPose(float flSecondsFromNow, HmdMatrix34_t* pPose, ETrackingResult* peResult) {
    IVRSystem& system = Latest<IVRSystem>();
    // Just an exact zero asks for the prediction. This is also the one path that checks the
    // connection first, and when it returns false neither output has been written.
    if (flSecondsFromNow == 0) {
        if (!system.IsTrackedDeviceConnected(k_unHeadset))
            return false;
        flSecondsFromNow = GetSecondsUntilPhotons(system);
    }
    // The array has one element, which is the headset because its device index is 0. Both outputs
    // are copied even when the pose is invalid, so callers must go by the return value.
    TrackedDevicePose_t pose{};
    system.GetDeviceToAbsoluteTrackingPose(TrackingUniverseSeated, flSecondsFromNow, &pose, 1);
    if (pPose)
        *pPose = pose.xfDeviceToAbsoluteTracking;
    if (peResult)
        *peResult = pose.eTrackingResult;
    return pose.bPoseIsValid;
}

bool GetCurrentHeadPose(HmdMatrix34_t* pPose) {
    return GetHeadPose(0, pPose, nullptr);
}

bool GetEyeMatrices(float flSecondsFromNow, HmdMatrix44_t* pLeft, HmdMatrix44_t* pRight,
                    ETrackingResult* peResult) {
    // Left unset on purpose of speed or not, `head` is read below just when GetHeadPose returned
    // true, which means it was filled.
    HmdMatrix34_t head;
    const bool bValid = GetHeadPose(flSecondsFromNow, &head, peResult);
    for (const auto& [eEye, pView] : {std::pair(Eye_Left, pLeft), std::pair(Eye_Right, pRight)}) {
        // Head pose times eye offset places the eye in the seated space, and the inverse turns
        // that into a view matrix. With no rotation, a head at x = 1 and an eye at -0.03 give an
        // eye at 0.97 and a view translation of -0.97.
        if (pView)
            *pView = bValid ? Matrix34_InvertRigidTo44(
                                  head * Latest<IVRSystem>().GetEyeToHeadTransform(eEye))
                            : k_identityMatrix44;
    }
    return bValid;
}

void GetStandingTrackingPoses(float flSecondsFromNow, TrackedDevicePose_t* pPoses,
                              uint32_t unCount) {
    Latest<IVRSystem>().GetDeviceToAbsoluteTrackingPose(TrackingUniverseStanding, flSecondsFromNow,
                                                        pPoses, unCount);
}

HmdMatrix34_t GetIdentityTransform() {
    return k_identityMatrix34;
}

bool WillDriftInYaw() {
    return Latest<IVRSystem>().GetBoolTrackedDeviceProperty(k_unHeadset, Prop_WillDriftInYaw_Bool);
}

uint32_t GetTrackingSystemName(char* pchBuffer, uint32_t unBufferSize) {
    return Latest<IVRSystem>().GetStringTrackedDeviceProperty(
        k_unHeadset, Prop_TrackingSystemName_String, pchBuffer, unBufferSize);
}

uint32_t GetSerialNumber(char* pchBuffer, uint32_t unBufferSize) {
    return Latest<IVRSystem>().GetStringTrackedDeviceProperty(k_unHeadset, Prop_SerialNumber_String,
                                                              pchBuffer, unBufferSize);
}

float GetUserIpd() {
    return Latest<IVRSystem>().GetFloatTrackedDeviceProperty(k_unHeadset, Prop_UserIpdMeters_Float);
}

void GetTrackedDeviceInfo(TrackedDeviceInfo_t* pInfos, uint32_t unCount) {
    // The position in the array is the device index. A null array ends the loop before its first
    // pass.
    for (uint32_t unDevice = 0; pInfos && unDevice < unCount; ++unDevice)
        pInfos[unDevice] = DescribeDevice(Latest<IVRSystem>(), unDevice);
}

} // namespace vr::adapters
