/*
 * Takes the values that drivers report, checks them, writes them into the device's container and
 * passes them on. BeginUpdate finds and locks the device and component behind a handle, the public
 * method checks its arguments, and a Write method stores the value through WriteValue and
 * CheckWrite. Creation uses the same Write methods for first values. Those for booleans, scalars
 * and eye tracking unlock the device once the value is stored, and only then call the event loop,
 * the listeners or the host.
 */
#include "trackhub/input/devices/drivercomponents.h"

#include "tandril/containerhandles.h"
#include "tandril/internal/trackingrecords.h"
#include "trackhub/core/clients/eventqueue.h"
#include "vrcommon/math/vector.h"
#include "vrcommon/names/enumnames.h"
#include "vrcommon/paths/lazypathhandle.h"
#include "vrcore/strings.h"
#include "vrcore/timer.h"

#include <cinttypes>
#include <cmath>

using namespace vr;

namespace {

constinit CLazyPathHandle g_pressCount("/total_component_updates");

/// The server's own updates come from no driver.
constexpr uint32_t k_unNoDriver = UINT32_MAX;

EVRInputError Refuse(EVRInputError eError, const char* pchKind, const std::string& sReason,
                     ELogLevel eLevel = LogLevel_Error) {
    LogWithLevel(eLevel, "[Driver Input] Update%sComponent failed. %s\n", pchKind, sReason.c_str());
    return eError;
}

/// What is not a number becomes the lower limit.
float ClampToUnits(float flValue, EVRScalarUnits eUnits) {
    if (eUnits != VRScalarUnits_NormalizedOneSided && eUnits != VRScalarUnits_NormalizedTwoSided)
        return flValue;
    const float flLowest = eUnits == VRScalarUnits_NormalizedOneSided ? 0 : -1;
    // NaN is tested first because std::clamp would let it through: it compares false with both
    // limits. One-sided, -0.2 becomes 0 and 1.3 becomes 1; two-sided, -0.2 stays.
    return std::isnan(flValue) ? flLowest : std::clamp(flValue, flLowest, 1.0f);
}

// The target is measured from the middle between the eyes, so the left eye's direction is the
// target plus half the eye distance, and the right eye's is the target minus it. With 0.064 m and
// a target at (0, 0, -1), they look along (0.032, 0, -1) and (-0.032, 0, -1) before normalizing,
// and the lines meet at the target.
EyeGazeSample_t MakeGazeSample(const EyeTrackingData_t& data, int64_t nTicks, float flIpdMeters) {
    constexpr float k_flLeastPlausibleIpd = 0.03f;
    constexpr float k_flTypicalIpd = 0.065f;
    constexpr float k_flUncertainty = 0.0012184697f;

    // Anything under 3 cm, such as 0, and NaN as well, is replaced by 6.5 cm, which puts each eye
    // 0.0325 m from the middle.
    const float flIpd = flIpdMeters >= k_flLeastPlausibleIpd ? flIpdMeters : k_flTypicalIpd;
    const HmdVector3_t toRightEye{{flIpd / 2, 0, 0}};
    const HmdVector3_t uncertainty{{k_flUncertainty, k_flUncertainty, k_flUncertainty}};
    return {.nTicks = nTicks,
            .vDirections = {Vector_Normalize(data.vGazeTarget + toRightEye),
                            Vector_Normalize(data.vGazeTarget - toRightEye)},
            .vUncertainties = {uncertainty, uncertainty},
            .vGazePoint = data.vGazeTarget,
            .bValid = data.bTracked,
            .bBlinking = false,
            .bHasGazePoint = true};
}

} // namespace

// The upper 32 bits of a handle are the device's index, and the whole handle is the key among its
// components: 0x0000000300000007 belongs to device 3. Callers test eError first, because after an
// error pComponent may be null.
CDriverComponents::Access_t CDriverComponents::BeginUpdate(EInputValueType eType,
                                                           Handle ulComponent) {
    Access_t access{.pchKind = GetKindName(eType),
                    .ulComponent = ulComponent,
                    .pDevice = m_devices.FindDevice(ulComponent >> 32)};
    if (access.pDevice) {
        // Taken before the lookup, because another thread may be adding a component.
        access.lock = std::unique_lock(access.pDevice->mutex);
        if (const auto it = access.pDevice->components.find(ulComponent);
            it != access.pDevice->components.end()) {
            access.pComponent = &it->second;
        }
    }

    if (!access.pComponent) {
        access.eError = Refuse(VRInputError_InvalidHandle, access.pchKind,
                               FormatString("Invalid handle ulComponent: %" PRIu64, ulComponent));
    } else if (access.pComponent->eType != eType) {
        access.eError = Refuse(VRInputError_WrongType, access.pchKind,
                               eType == InputValueType_Skeleton ? "Component is not skeleton type."
                                                                : "Input value is wrong type.");
    }
    return access;
}

EVRInputError CDriverComponents::UpdateBooleanComponent(uint32_t, Handle ulComponent, bool bValue,
                                                        double flTimeOffset) {
    Access_t access = BeginUpdate(InputValueType_Boolean, ulComponent);
    // An unchanged value returns eError too, which is VRInputError_None by then, so repeated
    // reports cost no write, no wake and no call to the listeners.
    if (access.eError || access.pComponent->bValue == bValue)
        return access.eError;
    // Only a change from released to pressed counts: press, hold, release and press again adds 2.
    if (bValue) {
        m_services.paths.Set<int32_t>(access.pDevice->ulContainer, g_pressCount.Get(),
                                      ++access.pDevice->unPressCount);
    }
    return WriteBoolean(access, bValue, flTimeOffset);
}

EVRInputError CDriverComponents::UpdateScalarComponent(uint32_t, Handle ulComponent, float flValue,
                                                       double flTimeOffset) {
    Access_t access = BeginUpdate(InputValueType_Scalar, ulComponent);
    if (access.eError)
        return access.eError;
    // Unlike a button, an axis is written even when its value is the same, so its time stays
    // current.
    return WriteScalar(access, ClampToUnits(flValue, access.pComponent->eScalarUnits),
                       flTimeOffset);
}

EVRInputError CDriverComponents::UpdatePoseComponent(uint32_t, Handle ulComponent,
                                                     const HmdMatrix34_t* pOffset,
                                                     double flTimeOffset) {
    Access_t access = BeginUpdate(InputValueType_Pose, ulComponent);
    if (access.eError)
        return access.eError;
    if (!pOffset)
        return Refuse(VRInputError_InvalidParam, access.pchKind, "Matrix pose offset is null.");
    return WritePose(access, *pOffset, flTimeOffset);
}

EVRInputError CDriverComponents::UpdateEyeTrackingComponent(uint32_t, Handle ulComponent,
                                                            const EyeTrackingData_t* pData,
                                                            double flTimeOffset) {
    Access_t access = BeginUpdate(InputValueType_EyeTracking, ulComponent);
    if (access.eError)
        return access.eError;
    if (!pData)
        return Refuse(VRInputError_InvalidParam, access.pchKind,
                      "Eye tracking data pointer is null.");
    return WriteEyeTracking(access, *pData, flTimeOffset);
}

EVRInputError CDriverComponents::UpdateSkeletonComponent(uint32_t, Handle ulComponent,
                                                         EVRSkeletalMotionRange eMotionRange,
                                                         const VRBoneTransform_t* pBones,
                                                         uint32_t unBoneCount) {
    Access_t access = BeginUpdate(InputValueType_Skeleton, ulComponent);
    if (access.eError)
        return access.eError;
    const InputComponent_t& component = *access.pComponent;
    if (unBoneCount != component.unBoneCount) {
        return Refuse(VRInputError_InvalidBoneCount, access.pchKind,
                      FormatString("Component skeleton bone count does not match passed in "
                                   "unTransformCount. Got %u. Needed %u",
                                   unBoneCount, component.unBoneCount));
    }
    if (!pBones)
        return Refuse(VRInputError_InvalidParam, access.pchKind, "Transform pointer is null.");
    // Renews the time of the component's own value ahead of the bones. Unlike WriteBoolean it
    // keeps the lock, which the write of the bones still needs.
    if (const Error eError = WriteSkeleton(access))
        return eError;

    // The two motion ranges have separate arrays, so an update of one leaves the other as it was.
    const PathHandle_t ulData = eMotionRange == SkeletalMotionRange_WithoutController
                                    ? component.skeletonPaths.ulDataWithoutController
                                    : component.skeletonPaths.ulData;
    return CheckWrite(access,
                      m_services.paths.SetArray(access.pDevice->ulContainer, ulData,
                                                std::span(pBones, unBoneCount)),
                      "skeleton data for");
}

void CDriverComponents::OnDeviceDeactivated(TrackedDeviceIndex_t unDevice) {
    InputDeviceInfo_t* pDevice = m_devices.FindDevice(unDevice);
    if (!pDevice)
        return;

    // The updates below lock the device themselves, and one thread cannot lock a std::mutex twice.
    // So the handles and kinds are copied, and the lock is given up first.
    std::vector<std::pair<Handle, EInputValueType>> components;
    {
        const std::scoped_lock lock(pDevice->mutex);
        for (const auto& [ulHandle, component] : pDevice->components)
            components.emplace_back(ulHandle, component.eType);
    }
    // Goes through the public updates, so listeners and activity states follow as if the driver
    // had let go. A button that is released already returns at once. Other kinds keep their last
    // value.
    for (const auto& [ulHandle, eType] : components) {
        if (eType == InputValueType_Boolean)
            UpdateBooleanComponent(k_unNoDriver, ulHandle, false, 0);
        else if (eType == InputValueType_Scalar)
            UpdateScalarComponent(k_unNoDriver, ulHandle, 0, 0);
    }
}

EVRInputError CDriverComponents::WriteBoolean(Access_t& access, bool bValue, double flTimeOffset) {
    InputComponent_t& component = *access.pComponent;
    m_subscriptions.SetInputActiveState(component.ulActivitySource, *access.pDevice, bValue);
    // Found out under the lock, but acted on only after it is given up.
    const bool bHeard = access.pDevice->MarkComponentChanged(component);

    InputValue_t value{};
    value.unBoolean = bValue;
    if (const Error eError = WriteValue(access, value, flTimeOffset))
        return eError;
    // Only after the container took the value. Were it set earlier, a refused press would pass for
    // the current state, and UpdateBooleanComponent would drop the driver's next report of it as
    // unchanged.
    component.bValue = bValue;

    // Unlocks before calling out: a listener that came back with an update for the same device
    // would otherwise wait for its own thread.
    access.lock.unlock();
    if (bHeard)
        m_services.events.WakeMainLoop();
    // The list is read without a lock, which relies on listeners being added before the first
    // driver is loaded.
    for (IInputServerListener* pListener : m_listeners) {
        pListener->OnBooleanComponentUpdated(access.pDevice->ulContainer, component.sName,
                                             component.ulPath, bValue, value.nTimeTicks);
    }
    return VRInputError_None;
}

EVRInputError CDriverComponents::WriteScalar(Access_t& access, float flValue, double flTimeOffset) {
    InputComponent_t& component = *access.pComponent;
    // The threshold itself does not count as use: with 0.2, a value of 0.2 is idle and 0.21 is
    // active.
    m_subscriptions.SetInputActiveState(component.ulActivitySource, *access.pDevice,
                                        flValue > component.flActivityThreshold);
    const bool bHeard = access.pDevice->MarkComponentChanged(component);

    InputValue_t value{};
    value.flScalar = flValue;
    if (const Error eError = WriteValue(access, value, flTimeOffset))
        return eError;
    component.flValue = flValue;

    access.lock.unlock();
    if (bHeard)
        m_services.events.WakeMainLoop();
    for (IInputServerListener* pListener : m_listeners) {
        pListener->OnScalarComponentUpdated(access.pDevice->ulContainer, component.sName,
                                            component.ulPath, flValue, value.nTimeTicks);
    }
    return VRInputError_None;
}

EVRInputError CDriverComponents::WritePose(Access_t& access, const HmdMatrix34_t& offset,
                                           double flTimeOffset) {
    // No listener is called for a pose, so the lock simply stays with the caller's Access_t.
    InputValue_t value{.pose = offset};
    return WriteValue(access, value, flTimeOffset);
}

EVRInputError CDriverComponents::WriteSkeleton(Access_t& access) {
    InputValue_t value{.skeleton = access.pComponent->qualifiedSkeletonPaths};
    return WriteValue(access, value, 0);
}

EVRInputError CDriverComponents::WriteEyeTracking(Access_t& access, const EyeTrackingData_t& data,
                                                  double flTimeOffset) {
    InputValue_t value{};
    value.eyeTracking = data;
    if (const Error eError = WriteValue(access, value, flTimeOffset))
        return eError;

    access.lock.unlock();
    const Container ulContainer = access.pDevice->ulContainer;
    // Other devices' gaze is stored in their containers too, but only the headset's goes on to the
    // host.
    if (GetContainerNumber(ulContainer) == k_unTrackedDeviceIndex_Hmd) {
        m_services.host.SetEyeGaze(MakeGazeSample(
            data, value.nTimeTicks,
            m_services.properties.Get<float>(ulContainer, Prop_UserIpdMeters_Float)));
    }
    return VRInputError_None;
}

// Callers fill in only what is particular to the kind. The value comes by reference, so they can
// pass the time set here on to the listeners or the host.
EVRInputError CDriverComponents::WriteValue(Access_t& access, InputValue_t& value,
                                            double flTimeOffset) {
    const InputComponent_t& component = *access.pComponent;
    value.ulFullPath = component.ulFullPath;
    // The offset counts in seconds from now, so -0.01 dates the value 10 ms back.
    value.nTimeTicks = GetTicks() + SecondsToTicks(flTimeOffset);
    value.eType = component.eType;
    value.eVisibility = component.eVisibility;
    return CheckWrite(access,
                      m_services.paths.Set(access.pDevice->ulContainer, component.ulPath, value),
                      component.eType == InputValueType_Skeleton ? "input value" : "input");
}

EVRInputError CDriverComponents::CheckWrite(const Access_t& access, ETrackedPropertyError eError,
                                            const char* pchWhat) {
    if (eError == TrackedProp_Success) {
        // Tells the log keeper that this component's writes succeed again. Relaxed order is
        // enough, since the flag only spares a lookup and guards no other data. Once set, it stays
        // set.
        if (m_bHadWriteProblems.load(std::memory_order_relaxed)) [[unlikely]]
            m_writeProblems.Pass(access.ulComponent);
        return VRInputError_None;
    }
    m_bHadWriteProblems = true;
    m_writeProblems.Report(access.ulComponent,
                           "[Driver Input] Update%sComponent failed. Unable to set path for %s %s "
                           "because %s",
                           access.pchKind, pchWhat, access.pComponent->sName.c_str(),
                           ETrackedPropertyErrorToString(eError));
    // The property error appears only in the log; the driver gets this one code whatever the
    // cause.
    return VRInputError_InvalidParam;
}
