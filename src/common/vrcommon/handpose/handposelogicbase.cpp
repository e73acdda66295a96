/*
 * Turns a hand's orientation into two smoothed weights and uses them to blend shared poses.
 * UpdateTilt moves the weights and AddTiltedHand reads them, so a pose drawn before the first
 * update has 0 for both. The pose resources start as null and are left to the derived class to set
 * before anything is drawn.
 */
#include "vrcommon/handpose/handposelogicbase.h"

#include "vrcommon/animation/animresourcemanager.h"
#include "vrcommon/handpose/staticposemaker.h"
#include "vrcommon/math/quaternion.h"

#include <algorithm>

namespace {

/// Frames of the shared hand poses.
constexpr int k_nHandPosePointingDown = 8;
constexpr int k_nHandPoseRolled = 9;

// From rest, a spring at rate 40 has covered about 91% of the way after 0.1 s: (1 + 4) * e^-4
// leaves 0.09.
constexpr float k_flTiltRate = 40;
constexpr float k_flStickClickShare = 0.3f;

} // namespace

void CHandPoseLogicBase::SetOrientation(const vr::HmdQuaternion_t& orientation) {
    m_orientation.Set(Quaternion_ToFloat(orientation));
}

const CKeyframedDataResource* CHandPoseLogicBase::LoadAnimation(const char* pchFile,
                                                                const char* pchDriver) {
    return m_resources.LoadResource<CKeyframedDataResource>(pchFile, pchDriver);
}

const CBoneMaskResource* CHandPoseLogicBase::LoadMask(const char* pchFile, const char* pchDriver) {
    return m_resources.LoadResource<CBoneMaskResource>(pchFile, pchDriver);
}

CRefPtr<IStatePoseMaker> CHandPoseLogicBase::ControllerPose(int nFrame) const {
    // The new maker has a count of 0; the conversion to CRefPtr makes it 1, so the returned
    // reference owns it.
    return new StaticPoseMaker(m_pControllerPoses, nFrame);
}

vr::HmdQuaternion_t CHandPoseLogicBase::GetOrientation() const {
    return Quaternion_ToDouble(m_orientation.Get());
}

void CHandPoseLogicBase::UpdateTilt(const vr::HmdQuaternion_t& hand, float flTimeStep) {
    const vr::HmdVector3_t forward = QuaternionRotateVector(hand, vr::HmdVector3_t{{0, 0, -1}});
    const vr::HmdVector3_t side = QuaternionRotateVector(hand, vr::HmdVector3_t{{-1, 0, 0}});
    // The y of the forward axis is -1 for a hand pointing straight down, which gives 1; a level
    // hand gives 0.5 and one pointing up 0.
    SpringDamp(m_pointingDown, (std::clamp(-forward.v[1], -1.0f, 1.0f) + 1) * 0.5f, flTimeStep,
               k_flTiltRate);
    // Only a roll that lifts this axis counts: 30 degrees give 0.5, and any roll the other way is
    // clamped to 0.
    SpringDamp(m_roll, std::clamp(side.v[1], 0.0f, 1.0f), flTimeStep, k_flTiltRate);
}

IHandPoseLogic::Index CHandPoseLogicBase::AddTiltedHand(CAnimCommandList& list, Index open) const {
    const Index down = list.AddSample(m_pHandPoses, k_nHandPosePointingDown);
    const Index rolled = list.AddSample(m_pHandPoses, k_nHandPoseRolled);
    // The roll is blended last and so wins: at a roll of 1 nothing is left of the other two poses.
    return list.AddBlend2(list.AddBlend2(open, down, m_pointingDown.flValue), rolled,
                          m_roll.flValue);
}

IHandPoseLogic::Index CHandPoseLogicBase::AddStickClick(CAnimCommandList& list, Index pose,
                                                        int nClickedFrame, int nCentreFrame) const {
    const Index click = list.AddDifference(list.AddSample(m_pControllerPoses, nClickedFrame),
                                           list.AddSample(m_pControllerPoses, nCentreFrame), 1);
    return list.AddAdditive(pose, click, k_flStickClickShare);
}
