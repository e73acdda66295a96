#include "appcore/system/systemposes.h"

#include "appcore/system/systemdevices.h"
#include "tandril/chaperone.h"
#include "tandril/internal/chaperoneinternal.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/math/matrix34.h"
#include "vrcommon/sharedstate/poses.h"
#include "vrcore/timer.h"

#include <algorithm>
#include <new>

using namespace vr;

namespace {

constexpr TrackedDeviceIndex_t k_unHeadset = k_unTrackedDeviceIndex_Hmd;

/// A tracking origin. Poses in one that is not known are raw ones, marked invalid.
struct Universe_t {
    explicit Universe_t(ETrackingUniverseOrigin eOrigin) {
        IVRChaperoneInternal* pChaperone = vr_internal::VRChaperoneInternal();
        bKnown = pChaperone && pChaperone->GetZeroPoseForOrigin(eOrigin, &fromRaw);
    }

    /// Made in the caller's pose, not copied there: a copy of a pose that was just written waits
    /// until the processor has stored the parts that it reads.
    void Predict(TrackedDevicePose_t& pose, double flTime, const TrackedDeviceRecord_t& device,
                 const PoseSample_t& sample) const {
        new (&pose) TrackedDevicePose_t(ComputePredictedPose(flTime, fromRaw, device, sample));
        pose.bPoseIsValid &= bKnown;
    }

    HmdMatrix34_t fromRaw = k_identityMatrix34;
    bool bKnown;
};

template <class Pose>
std::span<Pose> OfRealDevices(std::span<Pose> poses) {
    return poses.first(std::min<size_t>(poses.size(), k_unMaxTrackedDeviceCount));
}

} // namespace

TrackedDevicePose_t ApplyTransformToPose(TrackedDevicePose_t pose, const HmdMatrix34_t& transform) {
    HmdMatrix34_t& matrix = pose.xfDeviceToAbsoluteTracking;
    const auto arm = Matrix34_TransformDirection(matrix, Matrix34_GetTranslation(transform));
    pose.vVelocity += Vector_Cross(pose.vAngularVelocity, arm);
    matrix = matrix * transform;
    return pose;
}

std::optional<HmdMatrix34_t> ComputeYawOnlyHeadPose(const PoseSample_t& sample) {
    // Within five degrees of straight up or down, the heading is noise.
    constexpr float k_flSteepestGaze = 0.9962f;

    if (!sample.bPoseValid || sample.eResult != TrackingResult_Running_OK)
        return std::nullopt;
    const HmdMatrix34_t head = GetSampleTransform(sample);
    HmdMatrix34_t level = std::abs(head.m[1][2]) < k_flSteepestGaze
                              ? Matrix34_FromYaw(Matrix34_GetYaw(head))
                              : k_identityMatrix34;
    Matrix34_SetTranslation(level, Matrix34_GetTranslation(head));
    return level;
}

void CSystemPoses::Reset() {
    const auto tracking = m_context.LockTracking();
    tracking->SetZeroResetRequested(true, false);
    tracking->SetZeroResetRequested(false, false);
    m_defaultSeatedZero.reset();
    m_worldScale.Forget();
}

bool CSystemPoses::PerformZeroResets() const {
    IVRChaperoneInternal* pChaperone = vr_internal::VRChaperoneInternal();
    const TrackingState_t& peeked = m_context.PeekTracking();
    if (!pChaperone || (!peeked.IsZeroResetRequested(true) && !peeked.IsZeroResetRequested(false)))
        return false;

    // The requests are taken under the lock but sent without it: the server needs it to read on.
    std::optional<HmdMatrix34_t> head;
    bool bSeated, bStanding;
    {
        const auto tracking = m_context.LockTracking();
        head = ComputeYawOnlyHeadPose(ReadShared(tracking->currentSamples[k_unHeadset]));
        bSeated = head && tracking->TakeZeroResetRequest(true);
        bStanding = head && tracking->TakeZeroResetRequest(false);
    }
    if (bStanding) {
        HmdMatrix34_t onFloor = *head;
        onFloor.m[1][3] = -Universe_t(TrackingUniverseStanding).fromRaw.m[1][3];
        pChaperone->UpdateZeroPose(TrackingUniverseStanding, onFloor);
    }
    if (bSeated)
        pChaperone->UpdateZeroPose(TrackingUniverseSeated, *head);
    return bSeated;
}

void CSystemPoses::RequestFirstSeatedZero() const {
    const TrackingState_t& peeked = m_context.PeekTracking();
    IVRChaperone* pChaperone = vr_internal::VRChaperone();
    if (pChaperone && !peeked.IsZeroResetRequested(true) &&
        CSystemDevices(m_context).GetActivityLevel(k_unHeadset) ==
            DeviceActivityLevel_UserInteraction) {
        pChaperone->ResetZeroPoseForOrigin(TrackingUniverseSeated);
    }
}

void CSystemPoses::LearnDefaultSeatedZero(const PoseSample_t& storedHeadset) {
    if (m_defaultSeatedZero)
        return;
    if (const auto head = ComputeYawOnlyHeadPose(ReadShared(storedHeadset)))
        m_defaultSeatedZero = Matrix34_InvertRigid(*head);
}

void CSystemPoses::GetPosesAtTime(ETrackingUniverseOrigin eOrigin, double flTime,
                                  std::span<TrackedDevicePose_t> poses, bool bAllowOverrides,
                                  bool bAdjust) {
    const bool bSeatedWasReset = PerformZeroResets();
    const Universe_t universe(eOrigin);
    if (eOrigin == TrackingUniverseSeated && !universe.bKnown && !bSeatedWasReset)
        RequestFirstSeatedZero();

    const std::span devicePoses = OfRealDevices(poses);
    const SampleSources_t sources{.bHeld = bAllowOverrides};
    {
        const auto lock = m_context.LockTracking();
        const TrackingState_t& tracking = *lock;
        for (TrackedDeviceIndex_t unDevice = 0; unDevice < devicePoses.size(); ++unDevice) {
            // Read where it lies: the lock keeps the server's writes out while the pose is made.
            const PoseSample_t& sample = FindStoredPoseSample(tracking, unDevice, flTime, sources);
            if (unDevice == k_unHeadset)
                LearnDefaultSeatedZero(sample);
            universe.Predict(poses[unDevice], flTime, tracking.devices[unDevice], sample);
        }
    }
    for (TrackedDevicePose_t& pose : poses.subspan(devicePoses.size())) {
        pose.eTrackingResult = TrackingResult_Uninitialized;
        pose.bPoseIsValid = pose.bDeviceConnected = false;
    }

    FeedPosesToInput(0, devicePoses);
    if (bAdjust)
        AdjustPoses(devicePoses, GetScaleForOrigin(eOrigin));
}

TrackedDevicePose_t CSystemPoses::GetPastPose(ETrackingUniverseOrigin eOrigin, double flTime,
                                              TrackedDeviceIndex_t unDevice) const {
    const Universe_t universe(eOrigin);
    TrackedDevicePose_t pose;
    {
        const auto tracking = m_context.LockTracking();
        universe.Predict(pose, flTime, tracking->devices[unDevice],
                         FindStoredPoseSample(*tracking, unDevice, flTime,
                                              {.bHeld = m_context.bPoseOverridesAllowed}));
    }
    FeedPosesToInput(unDevice, {&pose, 1});
    AdjustPose(unDevice, pose, GetScaleForOrigin(eOrigin));
    return pose;
}

bool CSystemPoses::GetHeadPointInOrigin(HmdVector3_t* pvPoint,
                                        ETrackingUniverseOrigin eOrigin) const {
    const Universe_t universe(eOrigin);
    const auto tracking = m_context.LockTracking();
    const EyeGazeSample_t gaze = tracking->GetNewestEyeGaze();
    const double flTime = TicksToSecondsSinceStart(gaze.nTicks);
    TrackedDevicePose_t head;
    universe.Predict(head, flTime, tracking->devices[k_unHeadset],
                     FindStoredPoseSample(*tracking, k_unHeadset, flTime, {}));
    if (gaze.nTicks == 0 || !gaze.bValid || !head.bDeviceConnected || !head.bPoseIsValid)
        return false;
    StoreIfWanted(pvPoint,
                  Matrix34_TransformPoint(head.xfDeviceToAbsoluteTracking, gaze.vGazePoint));
    return true;
}

HmdMatrix34_t CSystemPoses::GetSeatedZeroPoseToStanding() const {
    IVRChaperoneInternal* pChaperone = vr_internal::VRChaperoneInternal();
    if (HmdMatrix34_t transform; pChaperone && pChaperone->GetSeatedFromStanding(&transform))
        return transform;
    const auto tracking = m_context.LockTracking();
    return m_defaultSeatedZero.value_or(k_identityMatrix34);
}

HmdMatrix34_t CSystemPoses::GetRawZeroPoseToStanding() const {
    return Universe_t(TrackingUniverseStanding).fromRaw;
}

float CSystemPoses::GetWorldScaleFactor() const {
    return m_context.bIsCompositor ? 1 : m_worldScale.Get();
}

float CSystemPoses::GetScaleForOrigin(ETrackingUniverseOrigin eOrigin) const {
    return eOrigin == TrackingUniverseRaw ? 1 : GetWorldScaleFactor();
}

void CSystemPoses::AdjustPoses(std::span<TrackedDevicePose_t> poses, float flScale) const {
    if (m_context.bIsCompositor)
        return;
    TrackedDeviceIndex_t unDevice = 0;
    for (TrackedDevicePose_t& pose : OfRealDevices(poses))
        AdjustPose(unDevice++, pose, flScale);
}

void CSystemPoses::AdjustPose(TrackedDeviceIndex_t unDevice, TrackedDevicePose_t& pose,
                              float flScale) const {
    if (!pose.bPoseIsValid)
        return;
    HmdMatrix34_t& matrix = pose.xfDeviceToAbsoluteTracking;
    Matrix34_SetTranslation(matrix, Matrix34_GetTranslation(matrix) * flScale);
    if (ILegacyInputPeer* pLegacyInput = m_context.peers.pLegacyInput) {
        if (const auto transform = pLegacyInput->GetDeviceTransform(unDevice))
            pose = ApplyTransformToPose(pose, *transform);
    }
}

void CSystemPoses::FeedPosesToInput(TrackedDeviceIndex_t unFirstDevice,
                                    std::span<const TrackedDevicePose_t> poses) const {
    IInputPosePeer* pInput = m_context.peers.pInput;
    if (!pInput || !pInput->WantsPoses())
        return;
    for (size_t i = 0; i < poses.size() && unFirstDevice + i < k_unMaxTrackedDeviceCount; ++i) {
        if (poses[i].bPoseIsValid)
            pInput->AcceptPose(unFirstDevice + i, poses[i]);
    }
}

void CSystemPoses::SetDevicePoseOverrides(bool bEnable) const {
    const auto tracking = m_context.LockTracking();
    if (std::exchange(tracking->bHoldSamples, bEnable) == bEnable)
        return;
    tracking->heldSamples = tracking->currentSamples;
    if (!bEnable)
        return;
    for (PoseSample_t& sample : std::span(tracking->heldSamples).subspan(k_unHeadset + 1)) {
        sample.vVelocity = sample.vAcceleration = {};
        sample.vAngularVelocity = sample.vAngularAcceleration = {};
        sample.bPoseValid = false;
    }
}
