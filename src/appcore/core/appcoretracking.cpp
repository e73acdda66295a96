#include "appcore/core/appcoreinternal.h"

#include "appcore/core/clientobjects.h"
#include "appcore/core/scenemixerlink.h"
#include "tandril/internal/chaperoneinternal.h"
#include "tandril/internal/scenemixersysteminternal.h"
#include "tandril/system.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/math/matrix34.h"
#include "vrcommon/sharedstate/systembehavior.h"
#include "vrcore/process.h"
#include "vrcore/timer.h"

#include <cstring>

using namespace vr;

namespace {

TrackedDevicePose_t TransformPose(const HmdMatrix34_t& transform, TrackedDevicePose_t pose) {
    pose.xfDeviceToAbsoluteTracking = transform * pose.xfDeviceToAbsoluteTracking;
    pose.vVelocity = Matrix34_TransformDirection(transform, pose.vVelocity);
    pose.vAngularVelocity = Matrix34_TransformDirection(transform, pose.vAngularVelocity);
    return pose;
}

HmdMatrix34_t GetStandingFromOrigin(IVRSystem& system, ETrackingUniverseOrigin eOrigin) {
    switch (eOrigin) {
    case TrackingUniverseSeated:
        return system.GetSeatedZeroPoseToStandingAbsoluteTrackingPose();
    case TrackingUniverseRaw:
        return system.GetRawZeroPoseToStandingAbsoluteTrackingPose();
    default:
        return k_identityMatrix34;
    }
}

TrackedDevicePose_t CarryToOrigin(IVRSystem& system, const HandedOutPose_t& from,
                                  ETrackingUniverseOrigin eOrigin) {
    if (from.eOrigin == eOrigin)
        return from.pose;
    return TransformPose(Matrix34_InvertRigid(GetStandingFromOrigin(system, eOrigin)) *
                             GetStandingFromOrigin(system, from.eOrigin),
                         from.pose);
}

} // namespace

int64_t CAppCoreInternal::GetClockOrigin() {
    return GetTimerStartTicks();
}

void CAppCoreInternal::GetDevicePose(ETrackingUniverseOrigin eOrigin, float flSecondsFromNow,
                                     TrackedDeviceIndex_t unDevice, TrackedDevicePose_t* pPose) {
    if (!pPose)
        return;
    std::optional<HandedOutPose_t> last;
    if (flSecondsFromNow == 0 && m_sceneMixer.ConnectSceneMixer() == VRInitError_None)
        last = m_sceneMixer.GetLastPose(unDevice);
    if (last)
        *pPose = CarryToOrigin(*GetSystem(), *last, eOrigin);
    else
        GetDevicePoseAt(eOrigin, GetSecondsSinceStart() + flSecondsFromNow, unDevice, pPose);
}

void CAppCoreInternal::GetDevicePoseAt(ETrackingUniverseOrigin eOrigin, double flTime,
                                       TrackedDeviceIndex_t unDevice, TrackedDevicePose_t* pPose) {
    if (!pPose)
        return;
    *pPose = {};
    ISceneMixerSystemInternal* pSystem = vr_internal::SceneMixerSystemInternal();
    if (!pSystem || unDevice >= k_unMaxTrackedDeviceCount)
        return;
    PerDevice_t<TrackedDevicePose_t> poses;
    pSystem->GetDevicePosesAtTime(eOrigin, flTime, poses.data(), unDevice + 1, true, true);
    *pPose = poses[unDevice];
}

void CAppCoreInternal::GetDeviceRecord(TrackedDeviceIndex_t unDevice, PoseSample_t* pSample) {
    if (!pSample)
        return;
    const auto pTracking = m_objects.connection.GetTrackingState().Lock();
    *pSample = pTracking && unDevice < k_unMaxTrackedDeviceCount
                   ? ReadShared(pTracking->heldSamples[unDevice])
                   : PoseSample_t{};
}

void CAppCoreInternal::TransformPoseToOrigin(TrackedDevicePose_t* pPose,
                                             const TrackedDevicePose_t& rawPose,
                                             ETrackingUniverseOrigin eOrigin) {
    if (!pPose)
        return;
    HmdMatrix34_t originFromRaw = k_identityMatrix34;
    IVRChaperoneInternal* pChaperone = vr_internal::VRChaperoneInternal();
    if (pChaperone && eOrigin != TrackingUniverseRaw)
        pChaperone->GetZeroPoseForOrigin(eOrigin, &originFromRaw);
    *pPose = TransformPose(originFromRaw, rawPose);
}

bool CAppCoreInternal::IsInputAllowed(uint32_t unBlockingFlags) {
    const TrackingState_t* pTracking = m_objects.connection.GetTrackingState().GetUnlocked();
    if (m_identity.bSystemProcess || !pTracking)
        return m_identity.bSystemProcess;
    const uint32_t unFlags = pTracking->SystemBehaviorFlags();
    if (unFlags & unBlockingFlags)
        return false;
    if (const uint32_t unFocusProcess = pTracking->InputFocusProcessId())
        return unFocusProcess == ProcessGetCurrentId();
    return !DoesStoreClientHaveGamepadFocus(unFlags);
}

void CAppCoreInternal::GetLatestPoseRecord(EyeGazeSample_t* pGaze) {
    if (!pGaze)
        return;
    const auto pTracking = m_objects.connection.GetTrackingState().Lock();
    *pGaze = pTracking ? pTracking->GetNewestEyeGaze() : EyeGazeSample_t{};
}

void CAppCoreInternal::RepredictPoseRecord(double flTime, EyeGazeSample_t* pGaze) {
    if (!pGaze)
        return;
    GetLatestPoseRecord(pGaze);
    TrackedDevicePose_t before, after;
    GetDevicePoseAt(TrackingUniverseRaw, TicksToSecondsSinceStart(pGaze->nTicks),
                    k_unTrackedDeviceIndex_Hmd, &before);
    GetDevicePoseAt(TrackingUniverseRaw, flTime, k_unTrackedDeviceIndex_Hmd, &after);
    pGaze->nTicks = SecondsToAbsoluteTicks(flTime);
    if (!before.bPoseIsValid || !after.bPoseIsValid)
        return;

    // The eyes stay on the same spot in the room while the head moves.
    const HmdMatrix34_t newHeadFromOld =
        Matrix34_InvertRigid(after.xfDeviceToAbsoluteTracking) * before.xfDeviceToAbsoluteTracking;
    pGaze->vGazePoint = Matrix34_TransformPoint(newHeadFromOld, pGaze->vGazePoint);
    for (HmdVector3_t& vDirection : pGaze->vDirections)
        vDirection = Matrix34_TransformDirection(newHeadFromOld, vDirection);
}

uint32_t CAppCoreInternal::GetPoseRecordCounter() {
    const TrackingState_t* pTracking = m_objects.connection.GetTrackingState().GetUnlocked();
    return pTracking ? pTracking->unEyeGazeCount : 0;
}

EVROverlayError CAppCoreInternal::CopyTrackingStateText(char* pchBuffer, uint32_t unBufferSize) {
    if (!pchBuffer)
        return VROverlayError_InvalidParameter;
    const auto pTracking = m_objects.connection.GetTrackingState().Lock();
    if (!pTracking || !pTracking->bCapabilitiesExchanged)
        return VROverlayError_RequestFailed;
    const auto& capabilities = pTracking->mutualCapabilities;
    std::memcpy(pchBuffer, capabilities.data(),
                std::min<size_t>(unBufferSize, capabilities.size()));
    return VROverlayError_None;
}

void CAppCoreInternal::ReadTransforms(TransformsField_t pField,
                                      StampedTransforms_t* pTransforms) const {
    if (const auto pTracking = m_objects.connection.GetTrackingState().Lock();
        pTracking && pTransforms) {
        *pTransforms = (*pTracking).*pField;
    }
}

void CAppCoreInternal::WriteTransforms(TransformsField_t pField,
                                       const StampedTransforms_t& transforms) {
    if (const auto pTracking = m_objects.connection.GetTrackingState().Lock())
        (*pTracking).*pField = transforms;
}

void CAppCoreInternal::GetTrackingStateRecordA(StampedTransforms_t* pTransforms) {
    ReadTransforms(&TrackingState_t::sceneResult, pTransforms);
}

void CAppCoreInternal::SetTrackingStateRecordA(const StampedTransforms_t& transforms) {
    WriteTransforms(&TrackingState_t::sceneResult, transforms);
}

void CAppCoreInternal::GetTrackingStateRecordB(StampedTransforms_t* pTransforms) {
    ReadTransforms(&TrackingState_t::remoteTransforms, pTransforms);
}

void CAppCoreInternal::SetTrackingStateRecordB(const StampedTransforms_t& transforms) {
    WriteTransforms(&TrackingState_t::remoteTransforms, transforms);
}
