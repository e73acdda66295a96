#pragma once

#include "tandril/geometry.h"
#include "vrcommon/handpose/handposemath.h"
#include "vrcommon/handpose/handposetables.h"
#include "vrcommon/handpose/ihandposelogic.h"
#include "vrcommon/handpose/lockedinput.h"
#include "vrcommon/handpose/refcount.h"
#include "vrcommon/handpose/stateposeblender.h"

class CAnimResourceManager;

/// What the hand pose logics of the controller families share: the resources they load, the hand
/// they pose, the controller's orientation, and how that tilts the hand held without it.
class CHandPoseLogicBase : public IHandPoseLogic {
public:
    void SetOrientation(const vr::HmdQuaternion_t& orientation);

protected:
    /// How the families' blends between states ease: the thumb moves between controls with a
    /// gain, and lifts off or comes to rest with a bias.
    static constexpr StateEasing_t k_gain{StateEasing_t::Gain, 0.2f};
    static constexpr StateEasing_t k_bias{StateEasing_t::Bias, 0.9f};

    explicit CHandPoseLogicBase(CAnimResourceManager& resources) : m_resources(resources) {}

    /// From the shared files, or from the named driver's own.
    const CKeyframedDataResource* LoadAnimation(const char* pchFile, const char* pchDriver = "");
    const CBoneMaskResource* LoadMask(const char* pchFile, const char* pchDriver = "");

    /// A frame of the controller poses, as a state of a blend.
    CRefPtr<IStatePoseMaker> ControllerPose(int nFrame) const;

    /// The controller's orientation as it was last set.
    vr::HmdQuaternion_t GetOrientation() const;
    /// An x axis of the controller as the right hand, which the poses are made for, sees it.
    float Mirrored(float flX) const { return m_nHand == k_nHandRight ? flX : -flX; }

    /// Follows how far the hand in that orientation points down and rolls onto its side.
    void UpdateTilt(const vr::HmdQuaternion_t& hand, float flTimeStep);
    /// The open hand of the shared poses, pointing down and rolled as far as the tilt says.
    Index AddTiltedHand(CAnimCommandList& list, Index open) const;
    /// The pose with a share of the thumbstick's click: the difference between the controller
    /// poses of a clicked and a centred stick.
    Index AddStickClick(CAnimCommandList& list, Index pose, int nClickedFrame,
                        int nCentreFrame) const;

    CAnimResourceManager& m_resources;
    int m_nHand = k_nHandRight;
    const CKeyframedDataResource* m_pControllerPoses = nullptr;
    const CKeyframedDataResource* m_pHandPoses = nullptr;

private:
    CLockedInput<vr::HmdQuaternionf_t> m_orientation{{1, 0, 0, 0}};
    Spring_t m_pointingDown, m_roll;
};
