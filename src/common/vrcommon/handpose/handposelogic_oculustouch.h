/*
 * Declares the hand logic that infers finger poses from buttons, a stick and two analogue values.
 * Inputs arrive through setters into locked holders, Update turns them into springs and blender
 * states, and the build methods read those to write command lists. The evaluator's thread makes
 * the calls to Update and the per-cycle builds.
 */
#pragma once

#include "tandril/inputtypes.h"
#include "vrcommon/handpose/binaryblendposemaker.h"
#include "vrcommon/handpose/blendmatrix3x3posemaker.h"
#include "vrcommon/handpose/handposelogicbase.h"
#include "vrcommon/handpose/stateposeblender.h"

/// Hands for controllers with two face buttons, a thumbstick, a thumb rest, a trigger and a grip.
class CHandPoseLogic_OculusTouch : public CHandPoseLogicBase {
public:
    /// Bits of the clicked mask.
    enum EClicked : uint32_t {
        Clicked_LowerButton = 1 << 0,
        Clicked_UpperButton = 1 << 1,
        Clicked_Thumbstick = 1 << 2,
        Clicked_Menu = 1 << 3,
    };
    /// Bits of the touched mask.
    enum ETouched : uint32_t {
        // Bits 0 to 2 stand for the same controls as in the clicked mask. Either depends on this
        // when it tests one bit against both masks.
        Touched_LowerButton = 1 << 0,
        Touched_UpperButton = 1 << 1,
        Touched_Thumbstick = 1 << 2,
        Touched_ThumbRest = 1 << 4,
        Touched_Trigger = 1 << 5,
    };

    /// The states of the hand on the controller, and of the hand without it.
    enum EWithController : int {
        // The values double as blender state numbers, so a new state needs its place both here and
        // in the table in Init.
        WithController_Stick,
        WithController_LowerTouched,
        WithController_LowerClicked,
        WithController_UpperTouched,
        WithController_UpperClicked,
        WithController_Menu,
        WithController_ThumbRest,
        WithController_ThumbLifted,
        WithController_LowerClickedUpperTouched,
        WithController_BothClicked,
    };
    enum EWithoutController : int {
        // Numbered from 0 in the order of the AddState calls in Init, like the states above.
        WithoutController_Stick,
        WithoutController_LowerButton,
        WithoutController_UpperButton,
        WithoutController_ThumbRest,
        WithoutController_Relaxed,
    };

    explicit CHandPoseLogic_OculusTouch(CAnimResourceManager& resources)
        : CHandPoseLogicBase(resources) {}

    void SetButtons(uint32_t unClicked, uint32_t unTouched);
    void SetJoystick(float flX, float flY) { m_stick.Set({flX, flY}); }
    // Not clamped, unlike the grip: the value is used as a blend weight as it is, so the caller
    // has to keep it in [0, 1].
    void SetTrigger(float flValue) { m_flTrigger.Set(flValue); }
    void SetGrip(float flValue); ///< Clamped to [0, 1].

    void Init(const CAnimSkeleton& skeleton, int nHand) override;
    // Estimated, because the fingers are worked out from the controls and not measured. The
    // evaluator passes this on when it creates the component.
    int GetSkeletalTrackingLevel() const override { return vr::SkeletalTrackingLevel_Estimated; }
    Index BuildGripLimitPose(CAnimCommandList& list) override;
    void Update(float flTimeStep) override;
    Index BuildPoseWithController(CAnimCommandList& list) override;
    Index BuildPoseWithoutController(CAnimCommandList& list) override;

    int GetWithControllerState() const { return m_withController.GetCurrentState(); }
    int GetWithoutControllerState() const { return m_withoutController.GetCurrentState(); }
    float GetTriggerCurl() const { return m_triggerCurl.flValue; }
    float GetTriggerTouchedFactor() const { return m_triggerTouched.flValue; }

private:
    struct Buttons_t {
        uint32_t unClicked = 0, unTouched = 0;
    };
    struct Stick_t {
        float flX = 0, flY = 0;
    };

    EWithController ChooseWithControllerState(const Stick_t& stick) const;
    EWithoutController ChooseWithoutControllerState(const Stick_t& stick) const;
    bool Either(uint32_t unBit) const {
        return ((m_buttons.unClicked | m_buttons.unTouched) & unBit) != 0;
    }

    CLockedInput<Buttons_t> m_buttonInput;
    CLockedInput<Stick_t> m_stick;
    CLockedInput<float> m_flTrigger;
    CLockedInput<float> m_flGrip;

    // The choosers and the build methods read this copy, so both poses of a cycle agree on the
    // buttons even if SetButtons is called in between.
    Buttons_t m_buttons; ///< As Update copied them.
    Spring_t m_triggerCurl, m_triggerTouched;

    const CBoneMaskResource* m_pThumbMask = nullptr;
    const CBoneMaskResource* m_pGripMask = nullptr;
    const CBoneMaskResource* m_pIndexCurlMask = nullptr;
    const CBoneMaskResource* m_pIndexMask = nullptr;
    const CBoneMaskResource* m_pMiddleMask = nullptr;

    // Kept apart from the blenders that also hold them, because Update has to set the stick
    // position and the rest weight each cycle.
    CRefPtr<BlendMatrix3x3PoseMaker> m_pStickMaker;
    CRefPtr<BinaryBlendPoseMaker> m_pRestMaker;
    StatePoseBlender m_withController;
    StatePoseBlender m_withoutController;
};
