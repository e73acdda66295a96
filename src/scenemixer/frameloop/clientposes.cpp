/*
 * Gathers what an application needs for one frame and copies it into the shared state. The
 * constructor does the predicting and settles the display lock; Publish only copies, so it adds
 * little to the time that the state is held.
 */
#include "scenemixer/frameloop/clientposes.h"

#include "scenemixer/frameloop/displaylock.h"
#include "tandril/internal/scenemixersysteminternal.h"
#include "tandril/system.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcore/timer.h"

void PredictPoses(vr::ETrackingUniverseOrigin eOrigin, double flTime,
                  std::span<vr::TrackedDevicePose_t> poses, bool bForClients) {
    vr_internal::SceneMixerSystemInternal()->GetDevicePosesAtTime(
        eOrigin, flTime, poses.data(), static_cast<uint32_t>(poses.size()), bForClients, true);
}

// The members build on each other in their declared order. With no frames predicted, the display
// time is for one vsync after the given one; with one frame throttled and 11 ms intervals, the
// next follows 22 ms later.
CClientPoses::CClientPoses(const FrameLoop_t& loop, const Request_t& request)
    : m_request(request), m_flPoseTime(GetSecondsSinceStart()),
      m_flDisplayTime(
          request.timing.GetDisplayTime(request.flVsyncTime, request.unFramesPredicted + 1)),
      m_flNextDisplayTime(m_flDisplayTime +
                          (request.unFramesThrottled + 1.0) * request.timing.flFrameInterval) {
    PredictPoses(request.eOrigin, m_flDisplayTime, m_renderPoses, true);
    PredictPoses(request.eOrigin, m_flNextDisplayTime, m_gamePoses, true);
    for (const vr::EVREye eEye : {vr::Eye_Left, vr::Eye_Right})
        m_eyeToHead[eEye] = vr_internal::VRSystem()->GetEyeToHeadTransform(eEye);
    // Has to follow the prediction, since it may mark the head's render pose invalid. The game
    // poses stay as predicted.
    m_eLockMode = SettleDisplayLockMode(loop, request.bOutputActive,
                                        m_renderPoses[vr::k_unTrackedDeviceIndex_Hmd]);
}

void CClientPoses::Publish(CompositorSharedState_t& state) const {
    // At every turn, so that a block made anew has it again with the next poses.
    if (m_eLockMode)
        state.SetDisplayLockMode(*m_eLockMode);
    state.renderPoses = m_renderPoses;
    state.gamePoses = m_gamePoses;
    state.eyeToHeadTransforms = m_eyeToHead;
    state.flPoseTime = m_flPoseTime;
    // Subtracted as doubles first, so that narrowing to float costs little precision.
    state.flPredictionSeconds = static_cast<float>(m_flDisplayTime - m_flPoseTime);
    state.flFrameInterval = m_request.timing.flFrameInterval;
    state.unFramesPredicted = m_request.unFramesPredicted;
    state.unFramesThrottled = m_request.unFramesThrottled;
}
