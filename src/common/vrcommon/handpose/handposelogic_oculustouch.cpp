/*
 * Poses a hand from buttons, a stick, a trigger and a grip value. The setters only store inputs;
 * Update copies the buttons and stick, picks a thumb state for each of the two poses and advances
 * the springs and blenders. The two build methods then add commands to a list, starting from a
 * whole-hand pose and overlaying fingers through bone masks. They read the trigger and grip inputs
 * afresh, so those can be newer than what Update saw. Init must come first, as it makes the pose
 * makers that Update uses.
 */
#include "vrcommon/handpose/handposelogic_oculustouch.h"

#include "vrcommon/animation/animresourcemanager.h"
#include "vrcommon/handpose/handposetables.h"
#include "vrcommon/handpose/passthroughposemaker.h"
#include "vrcommon/handpose/staticposemaker.h"

#include <algorithm>

namespace {

constexpr char k_pchDriver[] = "halden";

/// Frames of the controller poses.
enum EControllerPose : int {
    ControllerPose_ThumbLifted = 0,
    ControllerPose_Grip = 1,
    ControllerPose_Menu = 4,
    ControllerPose_LowerTouched = 5,
    ControllerPose_LowerClicked = 6,
    ControllerPose_UpperTouched = 7,
    ControllerPose_UpperClicked = 8,
    ControllerPose_BothClicked = 9,
    ControllerPose_LowerClickedUpperTouched = 10,
    ControllerPose_ThumbRest = 12,
    ControllerPose_StickCentre = 13,
    ControllerPose_StickClicked = 14,
    ControllerPose_TriggerPulled = 24,
    ControllerPose_TriggerLifted = 25,
};

/// Frames of the shared hand poses.
enum EHandPose : int {
    HandPose_Open = 0,
    HandPose_Curled = 1,
    HandPose_RestingThumb = 5,
    HandPose_UpperButton = 6,
    HandPose_LowerButton = 7,
};

// The middle cell, 13, is also ControllerPose_StickCentre, which AddStickClick gets as the
// counterpart of the clicked frame; change both together.
constexpr BlendMatrix3x3PoseMaker::Grid k_stickGrid{{{19, 17, 18}, {16, 13, 15}, {22, 20, 21}}};

// The two trigger limits differ on purpose of use: at 0.005 without a touch, the pose with the
// controller already blends towards the pulled frame, while the curl target for the other pose is
// still 0.
constexpr float k_flTriggerPulled = 0.001f;
constexpr float k_flTriggerCurling = 0.01f;
constexpr float k_flGripHeld = 0.001f;

} // namespace

// Both masks are stored as one value, so Update cannot pair the clicks of one call with the
// touches of another.
void CHandPoseLogic_OculusTouch::SetButtons(uint32_t unClicked, uint32_t unTouched) {
    m_buttonInput.Set({unClicked, unTouched});
}

void CHandPoseLogic_OculusTouch::SetGrip(float flValue) {
    m_flGrip.Set(std::clamp(flValue, 0.0f, 1.0f));
}

void CHandPoseLogic_OculusTouch::Init(const CAnimSkeleton&, int nHand) {
    m_nHand = nHand;
    m_pControllerPoses = LoadAnimation("touch_poses_right.glb", k_pchDriver);
    m_pHandPoses = LoadAnimation(k_pchHandPosesFile);
    m_pThumbMask = LoadMask(k_pchThumbMaskFile);
    m_pGripMask = LoadMask("bonemask_grip.txt", k_pchDriver);
    m_pIndexCurlMask = LoadMask("bonemask_indexcurl.txt", k_pchDriver);
    m_pIndexMask = LoadMask("bonemask_indexnocarpal.txt", k_pchDriver);
    m_pMiddleMask = LoadMask("bonemask_middlenocarpal.txt", k_pchDriver);

    // Both blenders share this maker, so a single SetPosition in Update moves the stick thumb in
    // both poses.
    m_pStickMaker = new BlendMatrix3x3PoseMaker(m_pControllerPoses, k_stickGrid);
    m_pRestMaker = new BinaryBlendPoseMaker(m_pHandPoses, HandPose_RestingThumb, m_pHandPoses,
                                            HandPose_Curled);

    // AddState takes no number, so the rows must stay in the order of EWithController, whose
    // values are passed to SetState. The stick row comes first because WithController_Stick is 0.
    const struct {
        int nFrame; ///< Of the controller poses, or -1 for the stick.
        float flSeconds;
        StateEasing_t easing;
    } withController[] = {
        {-1, 0.1f, k_gain},
        {ControllerPose_LowerTouched, 0.1f, k_gain},
        {ControllerPose_LowerClicked, 0.03f, k_gain},
        {ControllerPose_UpperTouched, 0.1f, k_gain},
        {ControllerPose_UpperClicked, 0.1f, k_gain},
        {ControllerPose_Menu, 0.03f, k_gain},
        {ControllerPose_ThumbRest, 0.2f, k_bias},
        {ControllerPose_ThumbLifted, 0.3f, k_bias},
        {ControllerPose_LowerClickedUpperTouched, 0.1f, k_gain},
        {ControllerPose_BothClicked, 0.1f, k_gain},
    };
    for (const auto& state : withController) {
        m_withController.AddState(state.flSeconds, state.easing,
                                  state.nFrame < 0 ? CRefPtr<IStatePoseMaker>(m_pStickMaker)
                                                   : ControllerPose(state.nFrame));
    }

    const auto handPose = [&](int nFrame) -> CRefPtr<IStatePoseMaker> {
        return new StaticPoseMaker(m_pHandPoses, nFrame);
    };
    // These calls follow the order of EWithoutController in the same way. The pass-through state
    // at the end relies on the input pose that BuildPoseWithoutController hands to MakePose.
    m_withoutController.AddState(0.1f, k_gain, m_pStickMaker);
    m_withoutController.AddState(0.1f, k_gain, handPose(HandPose_LowerButton));
    m_withoutController.AddState(0.1f, k_gain, handPose(HandPose_UpperButton));
    m_withoutController.AddState(0.15f, k_gain, m_pRestMaker);
    m_withoutController.AddState(0.2f, k_gain, new PassThroughPoseMaker);
}

// Needs only what Init loaded, because the evaluator calls it before the first Update.
IHandPoseLogic::Index CHandPoseLogic_OculusTouch::BuildGripLimitPose(CAnimCommandList& list) {
    return list.AddSample(m_pControllerPoses, ControllerPose_TriggerPulled);
}

// The first match wins, with face buttons ahead of all else and clicks ahead of touches. Lower
// clicked (1) with upper touched (2) gives LowerClickedUpperTouched, but upper clicked with lower
// touched is plain UpperClicked. The stick counts when it is off centre even if no touch is
// reported.
CHandPoseLogic_OculusTouch::EWithController
CHandPoseLogic_OculusTouch::ChooseWithControllerState(const Stick_t& stick) const {
    const uint32_t unClicked = m_buttons.unClicked, unTouched = m_buttons.unTouched;
    const bool bLowerClicked = unClicked & Clicked_LowerButton;
    const bool bUpperClicked = unClicked & Clicked_UpperButton;
    if (bLowerClicked && bUpperClicked)
        return WithController_BothClicked;
    if (bUpperClicked)
        return WithController_UpperClicked;
    if (bLowerClicked) {
        return unTouched & Touched_UpperButton ? WithController_LowerClickedUpperTouched
                                               : WithController_LowerClicked;
    }
    if (unTouched & Touched_UpperButton)
        return WithController_UpperTouched;
    if (unTouched & Touched_LowerButton)
        return WithController_LowerTouched;
    if (Either(Clicked_Menu))
        return WithController_Menu;
    if (Either(Touched_ThumbRest))
        return WithController_ThumbRest;
    if (Either(Touched_Thumbstick) || stick.flX != 0 || stick.flY != 0)
        return WithController_Stick;
    return WithController_ThumbLifted;
}

// The order differs from the state with the controller: here the thumb rest wins over the buttons,
// and the menu button plays no part. With the rest touched and the upper button clicked, this
// gives ThumbRest while the other gives UpperClicked.
CHandPoseLogic_OculusTouch::EWithoutController
CHandPoseLogic_OculusTouch::ChooseWithoutControllerState(const Stick_t& stick) const {
    if (Either(Touched_ThumbRest))
        return WithoutController_ThumbRest;
    if (Either(Touched_UpperButton))
        return WithoutController_UpperButton;
    if (Either(Touched_LowerButton))
        return WithoutController_LowerButton;
    if (Either(Touched_Thumbstick) || stick.flX != 0 || stick.flY != 0)
        return WithoutController_Stick;
    return WithoutController_Relaxed;
}

void CHandPoseLogic_OculusTouch::Update(float flTimeStep) {
    m_buttons = m_buttonInput.Get();
    const Stick_t stick = m_stick.Get();
    // The hand is always posed as a right one, so a left hand's x has to be mirrored before it
    // picks a pose.
    m_pStickMaker->SetPosition(Mirrored(stick.flX), stick.flY);
    UpdateTilt(GetOrientation(), flTimeStep);

    if (const int nState = ChooseWithControllerState(stick);
        nState != m_withController.GetCurrentState())
        m_withController.SetState(nState);
    m_withController.Advance(flTimeStep);

    const float flTrigger = m_flTrigger.Get();
    const bool bTriggerTouched = m_buttons.unTouched & Touched_Trigger;
    // A pull above the limit counts as a touch, so the finger settles on the trigger even when no
    // touch is reported.
    SpringDamp(m_triggerTouched, bTriggerTouched || flTrigger > k_flTriggerPulled ? 1.0f : 0.0f,
               flTimeStep, 50);

    if (const int nState = ChooseWithoutControllerState(stick);
        nState != m_withoutController.GetCurrentState())
        m_withoutController.SetState(nState);
    m_withoutController.Advance(flTimeStep);

    // A touch alone asks for 0.65, and a pull covers the rest: 0.5 gives 0.825 and 1 gives 1. Just
    // above the limit the result is about 0.654, so passing from touch to pull makes no visible
    // jump in the target.
    float flCurlTarget = 0;
    if (flTrigger > k_flTriggerCurling)
        flCurlTarget = 0.35f * flTrigger + 0.65f;
    else if (bTriggerTouched)
        flCurlTarget = 0.65f;
    SpringDamp(m_triggerCurl, flCurlTarget, flTimeStep, 55);

    // The thumb's resting pose closes with whichever is stronger, index or grip, and starts to do
    // so at 0.4.
    m_pRestMaker->SetWeight(Remap(std::max(m_triggerCurl.flValue, m_flGrip.Get()), 0.4f, 1, 0, 1));
}

IHandPoseLogic::Index CHandPoseLogic_OculusTouch::BuildPoseWithController(CAnimCommandList& list) {
    Index pose = m_withController.MakePose(list, CAnimCommandList::k_noInput);
    if (m_buttons.unClicked & Clicked_Thumbstick)
        pose = AddStickClick(list, pose, ControllerPose_StickClicked, ControllerPose_StickCentre);

    // The order of blend and IK matters. A pulling finger is blended first and then fitted to the
    // target bone; a lifted one is fitted first and then blended away, since a later IK step would
    // draw it back to the target.
    if (const float flTrigger = m_flTrigger.Get(); flTrigger > k_flTriggerPulled) {
        pose = list.AddMaskedBlend(pose,
                                   list.AddSample(m_pControllerPoses, ControllerPose_TriggerPulled),
                                   m_pIndexMask, flTrigger);
        pose = list.AddTwoBoneIK(pose, k_indexChain, k_nIndexTargetBone);
    } else {
        pose = list.AddTwoBoneIK(pose, k_indexChain, k_nIndexTargetBone);
        pose = list.AddMaskedBlend(pose,
                                   list.AddSample(m_pControllerPoses, ControllerPose_TriggerLifted),
                                   m_pIndexMask, 1 - m_triggerTouched.flValue);
    }

    if (const float flGrip = m_flGrip.Get(); flGrip > k_flGripHeld) {
        pose = list.AddMaskedBlend(pose, list.AddSample(m_pControllerPoses, ControllerPose_Grip),
                                   m_pMiddleMask, flGrip);
        pose = list.AddTwoBoneIK(pose, k_middleChain, k_nMiddleTargetBone);
    }
    return pose;
}

IHandPoseLogic::Index
CHandPoseLogic_OculusTouch::BuildPoseWithoutController(CAnimCommandList& list) {
    const auto sample = [&](int nFrame) { return list.AddSample(m_pHandPoses, nFrame); };
    const Index open = sample(HandPose_Open), curled = sample(HandPose_Curled);
    const float flGrip = m_flGrip.Get();

    const Index held = AddTiltedHand(list, open);
    // Grip first takes the tilt out of the index finger, then the trigger curls it. With full grip
    // and no trigger touch it ends in the open frame while the bones of the grip mask are curled.
    const Index curling =
        list.AddBlend2(list.AddBlend2(held, open, flGrip), curled, m_triggerCurl.flValue);
    Index pose = list.AddMaskedBlend(held, curling, m_pIndexCurlMask, 1);
    pose = list.AddMaskedBlend(pose, curled, m_pGripMask, flGrip);
    const Index thumb = m_withoutController.MakePose(list, pose);
    // The thumb states sample whole-hand frames, so the mask keeps them from replacing the other
    // fingers.
    return list.AddMaskedBlend(pose, thumb, m_pThumbMask, 1);
}
