/*
 * Declares a hand pose logic that takes raw controller inputs through setters and hands back poses
 * as command list indices. Each input sits in its own CLockedInput, so the controller's thread can
 * set it at any time, while the springs, the plain mask copy and the blender carry no lock and
 * belong to the evaluator's thread. Two inputs set one after the other may be read in between, one
 * new and one old.
 */
#pragma once

#include "tandril/inputtypes.h"
#include "vrcommon/handpose/blendmatrix3x3posemaker.h"
#include "vrcommon/handpose/handposelogicbase.h"
#include "vrcommon/handpose/stateposeblender.h"

#include <array>

/// Hands for controllers that report a curl for each finger, a grip force, a trackpad and a
/// thumbstick besides their buttons.
class CHandPoseLogic_OnyxaController : public CHandPoseLogicBase {
public:
    /// Bits of the button masks, numbered as vr::EVRButtonId.
    enum EButtonBit : int {
        ButtonBit_System = 0,
        ButtonBit_ApplicationMenu = 1,
        ButtonBit_Grip = 2,
        // Bits from 32 up lie in the upper half of the 64-bit masks, so a mask for them has to be
        // shifted from a uint64_t, as ButtonState does.
        ButtonBit_Trackpad = 32,
        ButtonBit_Trigger = 33,
        ButtonBit_Thumbstick = 35,
    };

    // The blender numbers its states from 0 in the order they are added, so GetThumbState speaks
    // in these values only while the states are added in this order.
    enum EThumbState : int {
        ThumbState_Trackpad,
        ThumbState_Thumbstick,
        ThumbState_GripAndMenuTouched,
        ThumbState_GripClicked,
        ThumbState_MenuClicked,
        ThumbState_GripAndMenuClicked,
        ThumbState_SystemClicked,
        ThumbState_SystemTouched,
        ThumbState_Lifted,
    };

    explicit CHandPoseLogic_OnyxaController(CAnimResourceManager& resources)
        : CHandPoseLogicBase(resources) {}

    void SetButtonMasks(uint64_t ulTouched, uint64_t ulClicked);
    void SetFingerCurls(float flIndex, float flMiddle, float flRing, float flPinky);
    void SetGripForce(float flValue); ///< Clamped to [0, 1].
    void SetTrigger(float flRaw);     ///< Its travel beyond the first quarter, as 0 to 1.
    void SetTrackpad(float flX, float flY) { m_trackpad.Set({flX, flY}); }
    void SetThumbstick(float flX, float flY) { m_thumbstick.Set({flX, flY}); }

    void Init(const CAnimSkeleton& skeleton, int nHand) override;
    int GetSkeletalTrackingLevel() const override { return vr::SkeletalTrackingLevel_Partial; }
    Index BuildGripLimitPose(CAnimCommandList& list) override;
    void Update(float flTimeStep) override;
    Index BuildPoseWithController(CAnimCommandList& list) override;
    Index BuildPoseWithoutController(CAnimCommandList& list) override;

    int GetThumbState() const { return m_blender.GetCurrentState(); }
    float GetTrigger() const { return m_flTrigger.Get(); }
    float GetThumbLifted() const { return m_thumbLifted.flValue; }
    std::array<float, 2> GetThumbPosition() const {
        return {m_thumbPosition.value[0], m_thumbPosition.value[1]};
    }

private:
    // Both masks travel under one lock, so a reader never pairs the touches of one call with the
    // clicks of another.
    struct Masks_t {
        uint64_t ulTouched = 0, ulClicked = 0;
    };
    struct Axis_t {
        float flX = 0, flY = 0;
    };
    // Finger_Count sizes the curl, spring and mask arrays, so a new finger has to go before it.
    enum EFinger : int { Finger_Index, Finger_Middle, Finger_Ring, Finger_Pinky, Finger_Count };

    // Reads the plain copy in m_masks, so all buttons asked for between two copies agree with each
    // other.
    EButtonState Button(int nBit) const {
        return ButtonState(m_masks.ulTouched, m_masks.ulClicked, nBit);
    }
    EThumbState ChooseThumbState(const Axis_t& thumbstick) const;
    void UpdateThumbPosition(const Axis_t& trackpad, const Axis_t& thumbstick, float flTimeStep);
    void UpdateThumbCurl(float flTimeStep);

    /// The close animation at a curl, squeezed by the grip force.
    Index Close(CAnimCommandList& list, float flCurl) const;

    CLockedInput<Masks_t> m_maskInput;
    CLockedInput<std::array<float, Finger_Count>> m_curls;
    CLockedInput<float> m_flGripForce;
    CLockedInput<float> m_flTrigger;
    CLockedInput<Axis_t> m_trackpad;
    CLockedInput<Axis_t> m_thumbstick;

    Masks_t m_masks; ///< As Update copied them.
    std::array<Spring_t, Finger_Count> m_rawFingers{}, m_biasedFingers{};
    Spring_t m_indexForTrigger;
    Spring4_t m_thumbPosition;
    float m_flThumbLiftSeconds = 0;
    // Starts at 1, unlike the other springs here, which start at 0.
    Spring_t m_thumbLifted{1, 0};
    float m_flSqueeze = 0;
    Spring_t m_thumbCurlPhase;

    const CKeyframedDataResource* m_pCloseAnimation = nullptr;
    const CKeyframedDataResource* m_pCloseSqueezeAnimation = nullptr;
    const CBoneMaskResource* m_pThumbMask = nullptr;
    std::array<const CBoneMaskResource*, Finger_Count> m_fingerMasks{};
    const CBoneMaskResource* m_pSqueezeMask = nullptr;

    // Counted, so a maker lives as long as this class or another holder, such as a blender state,
    // keeps a reference.
    CRefPtr<BlendMatrix3x3PoseMaker> m_pTrackpadMaker;
    CRefPtr<BlendMatrix3x3PoseMaker> m_pThumbstickMaker;
    StatePoseBlender m_blender;
};
