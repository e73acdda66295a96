/*
 * Poses a hand from measured finger curls, grip force, touch and click masks, two thumb axes and a
 * trigger. The setters store inputs; Update smooths them with springs, picks the thumb state and
 * works out thumb position, thumb curl and tilt, in an order where later steps use the results of
 * earlier ones. The pose with the controller starts from the thumb state's frame, and the one
 * without starts from a tilted open hand and closes each finger by its curl. Both are built as
 * commands in a list and overlay fingers through masks. Init must run before Update.
 */
#include "vrcommon/handpose/handposelogic_onyxacontroller.h"

#include "vrcommon/animation/animresourcemanager.h"
#include "vrcommon/handpose/handposetables.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

constexpr char k_pchDriver[] = "onyxacontroller";

/// Frames of the controller poses.
enum EControllerPose : int {
    ControllerPose_Open = 0,
    ControllerPose_ThumbLifted = 1,
    ControllerPose_Squeezed = 2,
    ControllerPose_SystemTouched = 4,
    ControllerPose_SystemClicked = 5,
    ControllerPose_ThumbstickCentre = 19,
    ControllerPose_ThumbstickClicked = 20,
    ControllerPose_TriggerPulled = 30,
    ControllerPose_GripAndMenuTouched = 32,
    ControllerPose_GripAndMenuClicked = 33,
    ControllerPose_GripClicked = 35,
    ControllerPose_MenuClicked = 37,
};

/// Frames of the shared hand poses.
enum EHandPose : int {
    HandPose_Open = 0,
    HandPose_ThumbOut = 10,
    HandPose_ThumbNeutral = 13,
    HandPose_ThumbBack = 14,
};

constexpr BlendMatrix3x3PoseMaker::Grid k_trackpadGrid{{{17, 16, 18}, {14, 13, 15}, {11, 10, 12}}};
// The middle cell, 19, is also ControllerPose_ThumbstickCentre, the counterpart of the clicked
// frame in AddStickClick; the two have to agree.
constexpr BlendMatrix3x3PoseMaker::Grid k_thumbstickGrid{
    {{24, 23, 25}, {21, 19, 22}, {27, 26, 28}}};

constexpr float k_flFingerRate = 250;
// One entry per finger in the order index, middle, ring, pinky, as Update reads it with the same
// number as the curls.
constexpr float k_fingerBias[] = {0.5f, 0.25f, 0.3f, 0.3f};

/// A turn of about -44 degrees about the controller's x axis, from its frame to the hand's.
constexpr vr::HmdQuaternion_t k_controllerToHand{.w = 0.92700642, .x = -0.37504548};

} // namespace

// Touched comes before clicked here, the reverse of SetButtons in CHandPoseLogic_OculusTouch.
void CHandPoseLogic_OnyxaController::SetButtonMasks(uint64_t ulTouched, uint64_t ulClicked) {
    m_maskInput.Set({ulTouched, ulClicked});
}

void CHandPoseLogic_OnyxaController::SetFingerCurls(float flIndex, float flMiddle, float flRing,
                                                    float flPinky) {
    m_curls.Set({flIndex, flMiddle, flRing, flPinky});
}

void CHandPoseLogic_OnyxaController::SetGripForce(float flValue) {
    m_flGripForce.Set(std::clamp(flValue, 0.0f, 1.0f));
}

// The first quarter of the pull is a dead zone and the rest is stretched over 0 to 1: 0.25 gives
// 0, 0.625 gives 0.5 and 1 gives 1. Other methods can therefore take any value above 0 as a real
// pull.
void CHandPoseLogic_OnyxaController::SetTrigger(float flRaw) {
    float flValue = 0;
    if (flRaw > 1)
        flValue = 1;
    else if (flRaw >= 0.25f)
        flValue = (flRaw - 0.25f) * 1.3333334f;
    m_flTrigger.Set(flValue);
}

void CHandPoseLogic_OnyxaController::Init(const CAnimSkeleton&, int nHand) {
    m_nHand = nHand;
    m_pControllerPoses = LoadAnimation("vr_glove_right_poses.glb", k_pchDriver);
    m_pHandPoses = LoadAnimation(k_pchHandPosesFile);
    m_pCloseAnimation = LoadAnimation(k_pchHandCloseAnimationFile);
    m_pCloseSqueezeAnimation = LoadAnimation("onyxacontroller_anim_closesqueeze.glb", k_pchDriver);
    m_pThumbMask = LoadMask(k_pchThumbMaskFile);
    // Indexed by EFinger in both build methods, so the order has to be index, middle, ring, pinky.
    m_fingerMasks = {LoadMask(k_pchIndexMaskFile), LoadMask(k_pchMiddleMaskFile),
                     LoadMask(k_pchRingMaskFile), LoadMask(k_pchPinkyMaskFile)};
    m_pSqueezeMask = LoadMask("bonemask_squeeze.txt", k_pchDriver);

    m_pTrackpadMaker = new BlendMatrix3x3PoseMaker(m_pControllerPoses, k_trackpadGrid);
    m_pThumbstickMaker = new BlendMatrix3x3PoseMaker(m_pControllerPoses, k_thumbstickGrid);
    // The calls must follow the order of EThumbState, because Update passes its values to SetState
    // as state numbers.
    m_blender.AddState(0.05f, k_gain, m_pTrackpadMaker);
    m_blender.AddState(0.05f, k_gain, m_pThumbstickMaker);
    m_blender.AddState(0.1f, k_gain, ControllerPose(ControllerPose_GripAndMenuTouched));
    m_blender.AddState(0.03f, k_gain, ControllerPose(ControllerPose_GripClicked));
    m_blender.AddState(0.03f, k_gain, ControllerPose(ControllerPose_MenuClicked));
    m_blender.AddState(0.03f, k_gain, ControllerPose(ControllerPose_GripAndMenuClicked));
    m_blender.AddState(0.03f, k_gain, ControllerPose(ControllerPose_SystemClicked));
    m_blender.AddState(0.1f, k_gain, ControllerPose(ControllerPose_SystemTouched));
    m_blender.AddState(0.3f, k_bias, ControllerPose(ControllerPose_ThumbLifted));
}

IHandPoseLogic::Index CHandPoseLogic_OnyxaController::BuildGripLimitPose(CAnimCommandList& list) {
    return list.AddSample(m_pControllerPoses, ControllerPose_TriggerPulled);
}

// The first match wins. Clicks of grip or menu beat a thumb on the trackpad or thumbstick, but
// mere touches of both come after those, and the system button comes last. Grip clicked with menu
// touched gives GripClicked; grip touched alone matches nothing here and ends in Lifted unless the
// system button is in use.
CHandPoseLogic_OnyxaController::EThumbState
CHandPoseLogic_OnyxaController::ChooseThumbState(const Axis_t& thumbstick) const {
    const EButtonState eGrip = Button(ButtonBit_Grip), eMenu = Button(ButtonBit_ApplicationMenu);
    if (eGrip == ButtonState_Clicked && eMenu == ButtonState_Clicked)
        return ThumbState_GripAndMenuClicked;
    if (eMenu == ButtonState_Clicked)
        return ThumbState_MenuClicked;
    if (eGrip == ButtonState_Clicked)
        return ThumbState_GripClicked;
    if (Button(ButtonBit_Trackpad) != ButtonState_None)
        return ThumbState_Trackpad;
    if (Button(ButtonBit_Thumbstick) != ButtonState_None || thumbstick.flX != 0 ||
        thumbstick.flY != 0)
        return ThumbState_Thumbstick;
    if (eGrip == ButtonState_Touched && eMenu == ButtonState_Touched)
        return ThumbState_GripAndMenuTouched;
    if (Button(ButtonBit_System) == ButtonState_Clicked)
        return ThumbState_SystemClicked;
    if (Button(ButtonBit_System) == ButtonState_Touched)
        return ThumbState_SystemTouched;
    return ThumbState_Lifted;
}

void CHandPoseLogic_OnyxaController::Update(float flTimeStep) {
    // Copied first, because Button, and through it the thumb state and the thumb position, depends
    // on these masks.
    m_masks = m_maskInput.Get();
    const Axis_t trackpad = m_trackpad.Get(), thumbstick = m_thumbstick.Get();
    m_pTrackpadMaker->SetPosition(Mirrored(trackpad.flX), trackpad.flY);
    m_pThumbstickMaker->SetPosition(Mirrored(thumbstick.flX), thumbstick.flY);

    const std::array<float, Finger_Count> curls = m_curls.Get();
    for (int nFinger = 0; nFinger < Finger_Count; ++nFinger) {
        // Two springs follow each curl: the raw one serves the pose with the controller, the
        // biased one the pose without it.
        SpringDamp(m_rawFingers[nFinger], curls[nFinger], flTimeStep, k_flFingerRate);
        SpringDamp(m_biasedFingers[nFinger], Bias(curls[nFinger], k_fingerBias[nFinger]),
                   flTimeStep, k_flFingerRate);
    }

    if (const int nState = ChooseThumbState(thumbstick); nState != m_blender.GetCurrentState())
        m_blender.SetState(nState);
    m_blender.Advance(flTimeStep);

    UpdateThumbPosition(trackpad, thumbstick, flTimeStep);
    // Any pull past the dead zone asks for a fully curled index finger, whatever the sensor says.
    // Otherwise the target is the biased spring, so the loop above has to run first.
    SpringDamp(m_indexForTrigger,
               m_flTrigger.Get() > 0 ? 1.0f : m_biasedFingers[Finger_Index].flValue, flTimeStep,
               k_flFingerRate);
    const float flGripForce = m_flGripForce.Get();
    // Used by Close, so the force affects the pose without the controller through this value,
    // while the pose with the controller reads the force itself.
    m_flSqueeze = flGripForce > 0 ? Bias(std::min(flGripForce, 1.0f), 0.8f) : 0;
    UpdateThumbCurl(flTimeStep);
    // The orientation is turned into the hand's frame first, so that the tilt is judged for the
    // hand and not for the controller.
    UpdateTilt(GetOrientation() * k_controllerToHand, flTimeStep);
}

// Places the thumb for the pose without the controller. The sign of x picks the pose it moves to:
// the thumbstick maps to 0.2 to 1, the trackpad to -0.2 to 0.2, and grip or menu to -1. The
// thumbstick is tested before the trackpad, the other way round from ChooseThumbState.
void CHandPoseLogic_OnyxaController::UpdateThumbPosition(const Axis_t& trackpad,
                                                         const Axis_t& thumbstick,
                                                         float flTimeStep) {
    std::optional<std::array<float, 2>> target;
    if (Button(ButtonBit_Thumbstick) != ButtonState_None)
        target = {Remap(Mirrored(thumbstick.flX), -1, 1, 0.2f, 1), thumbstick.flY};
    else if (Button(ButtonBit_Trackpad) != ButtonState_None)
        target = {Remap(Mirrored(trackpad.flX), -1, 1, -0.2f, 0.2f), trackpad.flY};
    else if (Button(ButtonBit_ApplicationMenu) != ButtonState_None ||
             Button(ButtonBit_Grip) != ButtonState_None)
        target = {-1, 0};

    float flLifted = 1;
    if (target) {
        // A thumb that comes down again lands where it is, without swinging there.
        const std::array<float, 4> target4{(*target)[0], (*target)[1], 0, 0};
        if (m_flThumbLiftSeconds != 0)
            SnapSpring4(m_thumbPosition, target4);
        else
            SpringDamp4(m_thumbPosition, target4, flTimeStep, 60);
        m_flThumbLiftSeconds = 0;
        flLifted = 0;
    } else {
        // Without a target the position stays where it was, and only m_thumbLifted moves, which
        // fades the thumb out.
        m_flThumbLiftSeconds += flTimeStep;
    }
    SpringDamp(m_thumbLifted, flLifted, flTimeStep, 45);
}

void CHandPoseLogic_OnyxaController::UpdateThumbCurl(float flTimeStep) {
    const int nCloseFrames = m_pCloseAnimation ? m_pCloseAnimation->GetFrameCount() : 0;
    // With fewer than two frames the division by the last frame number below would have nothing to
    // work with; a missing animation counts as 0 frames.
    if (nCloseFrames < 2)
        return;
    const auto flLastFrame = static_cast<float>(nCloseFrames - 1);
    // The thumb may close only as far as the less curled of index and middle allows. If the
    // animation has 61 frames, a curl of 0.4 gives phase 21/60 = 0.35 for the index and 18/60 =
    // 0.3 for the middle, so the target is 0.3.
    const float flIndex = Remap(m_indexForTrigger.flValue, 0.4f, 0.92f, 21 / flLastFrame, 1);
    const float flMiddle =
        Remap(m_biasedFingers[Finger_Middle].flValue, 0.4f, 0.92f, 18 / flLastFrame, 1);
    const float flTarget = std::min(flIndex, flMiddle);
    // Closing is smoothed, but opening is immediate and drops the spring's speed, so the phase is
    // not left beyond what the fingers allow.
    if (m_thumbCurlPhase.flValue <= flTarget)
        SpringDamp(m_thumbCurlPhase, flTarget, flTimeStep, 25);
    else
        m_thumbCurlPhase = {flTarget, 0};
}

IHandPoseLogic::Index
CHandPoseLogic_OnyxaController::BuildPoseWithController(CAnimCommandList& list) {
    Index pose = m_blender.MakePose(list, CAnimCommandList::k_noInput);
    if (Button(ButtonBit_Thumbstick) == ButtonState_Clicked)
        pose = AddStickClick(list, pose, ControllerPose_ThumbstickClicked,
                             ControllerPose_ThumbstickCentre);
    const Index open = list.AddSample(m_pControllerPoses, ControllerPose_Open);

    if (const float flTrigger = m_flTrigger.Get(); flTrigger > 0) {
        // The blend with the pulled frame covers the whole hand, so it is taken through the index
        // mask before IK fits the finger to its target bone.
        const Index pulled = list.AddBlend2(
            pose, list.AddSample(m_pControllerPoses, ControllerPose_TriggerPulled), flTrigger);
        pose = list.AddMaskedBlend(pose, pulled, m_fingerMasks[Finger_Index], 1);
        pose = list.AddTwoBoneIK(pose, k_indexChain, k_nIndexTargetBone);
    } else {
        pose = list.AddMaskedBlend(pose, open, m_fingerMasks[Finger_Index],
                                   m_rawFingers[Finger_Index].flValue);
    }
    for (const EFinger eFinger : {Finger_Middle, Finger_Ring, Finger_Pinky})
        pose =
            list.AddMaskedBlend(pose, open, m_fingerMasks[eFinger], m_rawFingers[eFinger].flValue);

    if (const float flGrip = m_flGripForce.Get(); flGrip > 0) {
        // The squeeze is added as a difference between two frames, which keeps the thumb and
        // finger poses built so far instead of replacing them.
        const Index squeeze =
            list.AddDifference(list.AddSample(m_pControllerPoses, ControllerPose_Squeezed),
                               list.AddSample(m_pControllerPoses, ControllerPose_ThumbLifted), 1);
        // Force starts to show at 0.3 and is at its full effect from 0.7; 0.5 gives a share of
        // 0.5.
        const float flShare = std::clamp((flGrip - 0.3f) * 2.5000002f, 0.0f, 1.0f);
        pose =
            list.AddMaskedBlend(pose, list.AddAdditive(pose, squeeze, flShare), m_pSqueezeMask, 1);
    }
    return pose;
}

// Samples both closing animations at the same phase and mixes them by the squeeze that Update
// worked out, so a firmer grip changes the shape of the fingers but not how far they are closed.
IHandPoseLogic::Index CHandPoseLogic_OnyxaController::Close(CAnimCommandList& list,
                                                            float flCurl) const {
    return list.AddBlend2(list.AddSampleAtPhase(m_pCloseAnimation, flCurl),
                          list.AddSampleAtPhase(m_pCloseSqueezeAnimation, flCurl), m_flSqueeze);
}

IHandPoseLogic::Index
CHandPoseLogic_OnyxaController::BuildPoseWithoutController(CAnimCommandList& list) {
    const auto sample = [&](int nFrame) { return list.AddSample(m_pHandPoses, nFrame); };
    const Index open = sample(HandPose_Open);
    const Index held = AddTiltedHand(list, open);

    const float flIndex = m_indexForTrigger.flValue;
    // The mean curl of the other three fingers takes the tilt out of the index finger: 0.9, 0.6
    // and 0.3 move it 0.6 of the way to the open frame, before its own curl is applied.
    const float flOthers =
        std::clamp((m_biasedFingers[Finger_Middle].flValue + m_biasedFingers[Finger_Ring].flValue +
                    m_biasedFingers[Finger_Pinky].flValue) *
                       0.33333334f,
                   0.0f, 1.0f);
    Index pose = list.AddMaskedBlend(held, open, m_fingerMasks[Finger_Index], flOthers);
    // The curl serves as both phase and weight. At 0.5 the finger goes halfway to the half-closed
    // sample, so small curls stay near the tilted hand.
    pose = list.AddMaskedBlend(pose, Close(list, flIndex), m_fingerMasks[Finger_Index], flIndex);
    for (const EFinger eFinger : {Finger_Middle, Finger_Ring, Finger_Pinky}) {
        const float flCurl = m_biasedFingers[eFinger].flValue;
        pose = list.AddMaskedBlend(pose, Close(list, flCurl), m_fingerMasks[eFinger], flCurl);
    }

    const float flThumbX = m_thumbPosition.value[0], flThumbY = m_thumbPosition.value[1];
    const Index neutral = sample(HandPose_ThumbNeutral);
    // At x = 0.6 the thumb is 0.6 of the way from neutral to ThumbOut. At -1, with grip or menu
    // touched, it fully takes the closing animation at the thumb's own phase, which
    // UpdateThumbCurl limits.
    Index thumb = flThumbX >= 0
                      ? list.AddBlend2(neutral, sample(HandPose_ThumbOut), flThumbX)
                      : list.AddBlend2(neutral, Close(list, m_thumbCurlPhase.flValue), -flThumbX);
    thumb =
        list.AddBlend2(thumb, sample(flThumbY >= 0 ? HandPose_ThumbNeutral : HandPose_ThumbBack),
                       std::abs(flThumbY));

    pose = list.AddMaskedBlend(pose, thumb, m_pThumbMask, 1);
    // This comes last so that a lifted thumb returns to the tilted hand: at 1 the thumb bones come
    // from held, and at 0 the thumb placed above stays.
    return list.AddMaskedBlend(pose, held, m_pThumbMask, m_thumbLifted.flValue);
}
