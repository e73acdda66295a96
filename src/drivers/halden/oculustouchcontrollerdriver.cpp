/*
 * Turns the runtime's view of one Touch controller into poses, input updates and a hand skeleton
 * for the VR server, and carries vibration the other way. Tables map runtime bits to input
 * components and hand pose masks; the hand index picks the column, so Initialize has to succeed
 * before the rest is used. A tracking update converts the pose, settles the connection, reports,
 * then reads the inputs and feeds the hand pose logic. Booleans are sent on change against the
 * last sent words. A haptic event starts a vibration and stores a stop time, which RunFrame acts
 * on.
 */
#include "drivers/halden/oculustouchcontrollerdriver.h"

#include "drivers/halden/deviceicons.h"
#include "drivers/halden/hmdidentity.h"
#include "drivers/halden/ovrruntime.h"

#include "vrcommon/driverlog/driverlogrelay.h"
#include "vrcommon/handpose/handanimevaluator.h"
#include "vrcommon/handpose/handposelogic_oculustouch.h"
#include "vrcommon/math/quaternion.h"
#include "vrcore/timer.h"

#include "tandril/driverinput.h"
#include "tandril/propertyaccessor.h"

#include <algorithm>
#include <cstring>

namespace {

// Selects which of the two bit words of the runtime's input state a component is looked up in; see
// IsOn.
enum class EInputWord { Buttons, Touches };

/// A boolean component and the runtime's bit for it on each hand; 0 where the hand has none.
struct BooleanInput_t {
    const char* pchPath;
    EInputWord eWord;
    uint32_t rgunBit[2]; ///< Left, right.
};

/// In the order of the controller's components, indexed as EComponent.
constexpr BooleanInput_t k_rgBooleans[] = {
    {"/input/joystick/click", EInputWord::Buttons, {OvrButton_LJoystick, OvrButton_RJoystick}},
    {"/input/joystick/touch", EInputWord::Touches, {OvrTouch_LJoystick, OvrTouch_RJoystick}},
    {"/input/trigger/touch", EInputWord::Touches, {OvrTouch_LTrigger, OvrTouch_RTrigger}},
    {"/input/x/click", EInputWord::Buttons, {OvrButton_X, 0}},
    {"/input/x/touch", EInputWord::Touches, {OvrTouch_X, 0}},
    {"/input/y/click", EInputWord::Buttons, {OvrButton_Y, 0}},
    {"/input/y/touch", EInputWord::Touches, {OvrTouch_Y, 0}},
    {"/input/system/click", EInputWord::Buttons, {OvrButton_Enter, 0}},
    {"/input/a/click", EInputWord::Buttons, {0, OvrButton_A}},
    {"/input/a/touch", EInputWord::Touches, {0, OvrTouch_A}},
    {"/input/b/click", EInputWord::Buttons, {0, OvrButton_B}},
    {"/input/b/touch", EInputWord::Touches, {0, OvrTouch_B}},
    {"/input/gesture/pointing", EInputWord::Touches, {OvrTouch_LPointing, OvrTouch_RPointing}},
    {"/input/gesture/thumb_up", EInputWord::Touches, {OvrTouch_LThumbUp, OvrTouch_RThumbUp}},
    {"/input/thumbrest/touch", EInputWord::Touches, {OvrTouch_LThumbRest, OvrTouch_RThumbRest}},
};

// The range tells the server how to read the axis: two-sided for a stick that goes both ways,
// one-sided for a trigger or grip that starts at rest.
struct ScalarInput_t {
    const char* pchPath;
    vr::EVRScalarUnits eUnits;
};

// The order has to match EScalar and the value array in UpdateInputs, since one index runs through
// all three.
constexpr ScalarInput_t k_rgScalars[] = {
    {"/input/joystick/x", vr::VRScalarUnits_NormalizedTwoSided},
    {"/input/joystick/y", vr::VRScalarUnits_NormalizedTwoSided},
    {"/input/trigger/value", vr::VRScalarUnits_NormalizedOneSided},
    {"/input/grip/value", vr::VRScalarUnits_NormalizedOneSided},
};

/// The runtime's bits of a hand and the hand pose's mask bits they set, in both the clicked and
/// the touched mask.
struct HandMaskBit_t {
    uint32_t rgunBit[2]; ///< Left, right.
    uint32_t unMaskBit;
};

/// The system button of the right Touch, which the runtime keeps for itself.
constexpr uint32_t k_unRightSystemButton = 0x1000000;

// UpdateHandPose tests a row's bit against the button word and against the touch word, so one row
// can set its mask bit in either mask or in both.
constexpr HandMaskBit_t k_rgHandMaskBits[] = {
    {{OvrButton_X, OvrButton_A}, CHandPoseLogic_OculusTouch::Clicked_LowerButton},
    {{OvrButton_Y, OvrButton_B}, CHandPoseLogic_OculusTouch::Clicked_UpperButton},
    {{OvrButton_LJoystick, OvrButton_RJoystick}, CHandPoseLogic_OculusTouch::Clicked_Thumbstick},
    {{OvrButton_Enter, k_unRightSystemButton}, CHandPoseLogic_OculusTouch::Clicked_Menu},
    {{OvrTouch_LThumbRest, OvrTouch_RThumbRest}, CHandPoseLogic_OculusTouch::Touched_ThumbRest},
    {{OvrTouch_LTrigger, OvrTouch_RTrigger}, CHandPoseLogic_OculusTouch::Touched_Trigger},
};

// One headset type's pair of model names; RenderModelFor searches the rows by nHmdType.
struct RenderModels_t {
    int32_t nHmdType;
    const char* rgpchModel[2]; ///< Left, right.
};

constexpr RenderModels_t k_rgRenderModels[] = {
    {OvrHmd_RiftS, {"oculus_rifts_controller_left", "oculus_rifts_controller_right"}},
    {OvrHmd_Quest, {"oculus_quest_controller_left", "oculus_quest_controller_right"}},
    {OvrHmd_Quest2, {"oculus_quest2_controller_left", "oculus_quest2_controller_right"}},
    {OvrHmd_QuestPro, {"oculus_quest_pro_controller_left", "oculus_quest_pro_controller_right"}},
    {OvrHmd_Quest3, {"oculus_quest_plus_controller_left", "oculus_quest_plus_controller_right"}},
    {OvrHmd_Quest3Family,
     {"oculus_quest_plus_controller_left", "oculus_quest_plus_controller_right"}},
};
// Used for any headset type without a row in k_rgRenderModels.
constexpr const char* k_rgpchDefaultRenderModel[2] = {"oculus_cv1_controller_left",
                                                      "oculus_cv1_controller_right"};

/// From the controller's tracked point to where the system holds it.
constexpr vr::HmdQuaternion_t k_driverFromHeadRotation{.w = 0.94147, .x = 0.3371, .y = 0, .z = 0};
// Mirrored between the hands; the other two offsets are the same for both.
constexpr double k_rgdDriverFromHeadX[2] = {-0.007, 0.007};
constexpr double k_dDriverFromHeadY = 0.036124;
constexpr double k_dDriverFromHeadZ = -0.037617;

/// Vibration frequencies in Hz that the runtime's 0 and 1 stand for.
constexpr float k_flLowestVibrationHz = 160;
// This is 1/160, so the usable span is 160 Hz wide and ends at 320 Hz.
constexpr float k_flVibrationPerHz = 0.00625f;

vr::HmdVector3d_t ToVector(const OvrVector3f_t& vector) {
    return {{vector.x, vector.y, vector.z}};
}

// Gives the clock that the runtime's sample times are on, which is what a pose's time offset is
// measured against. It is 0 while the binding has not loaded.
double RuntimeNow() {
    const LibOvrApi_t* pApi = OvrApi();
    return pApi ? pApi->ovr_GetTimeInSeconds() : 0;
}

} // namespace

COculusTouchControllerDriver::COculusTouchControllerDriver(COculusState& state,
                                                           const OculusDeviceHost_t& host)
    : IOculusTrackedDeviceDriver(state, host) {}

COculusTouchControllerDriver::~COculusTouchControllerDriver() {
    DestroyHandSkeleton();
}

// Refuses other hands before any member changes, because m_nHand later indexes two-element arrays
// without another check. The names and the mask stored here are what SetupProperties and the
// runtime calls work from.
bool COculusTouchControllerDriver::Initialize(int32_t nHand, uint32_t unControllerMask) {
    if (nHand != k_nLeftHand && nHand != k_nRightHand) {
        DriverLogf("Failed to initialize Oculus Touch controller driver with unsupported hand type "
                   "%d\n",
                   nHand);
        return false;
    }
    m_nHand = nHand;
    m_unControllerMask = unControllerMask;
    m_nHmdType = GetHmdType(m_state);
    const OvrHmdDesc_t desc = m_state.GetHmdDesc();
    // strnlen bounds the read to the array, so a serial that fills it without a terminator is
    // still copied correctly.
    const std::string sHeadsetSerial(desc.achSerialNumber,
                                     strnlen(desc.achSerialNumber, sizeof(desc.achSerialNumber)));
    const bool bLeft = nHand == k_nLeftHand;
    // The suffix keeps the two controllers of a headset apart: serial ABC gives
    // ABC_Controller_Left and ABC_Controller_Right.
    m_sSerialNumber = sHeadsetSerial + (bLeft ? "_Controller_Left" : "_Controller_Right");
    m_sModelNumber =
        GetHmdModelName(m_state) + (bLeft ? " (Left Controller)" : " (Right Controller)");
    m_sRenderModelName = RenderModelFor(m_nHmdType, nHand);
    m_dHapticStopTime = 0;
    return true;
}

const char* COculusTouchControllerDriver::RenderModelFor(int32_t nHmdType, int32_t nHand) {
    // Anything but the right hand counts as left, so the index stays within the two-element
    // arrays.
    const size_t unSide = nHand == k_nRightHand ? 1 : 0;
    const auto* pFound = std::ranges::find(k_rgRenderModels, nHmdType, &RenderModels_t::nHmdType);
    return pFound != std::end(k_rgRenderModels) ? pFound->rgpchModel[unSide]
                                                : k_rgpchDefaultRenderModel[unSide];
}

// Publishes what Initialize worked out, so it depends on that having run for this hand.
void COculusTouchControllerDriver::SetupProperties() {
    const vr::CPropertyAccessor properties(m_host.pProperties);
    const int32_t nRole = m_nHand == k_nLeftHand ? vr::TrackedControllerRole_LeftHand
                                                 : vr::TrackedControllerRole_RightHand;
    properties.SetInt32Property(m_ulContainer, vr::Prop_ControllerRoleHint_Int32, nRole);
    SetIdentityProperties(m_nHmdType, m_sModelNumber, m_sRenderModelName);
    properties.SetStringProperty(m_ulContainer, vr::Prop_RegisteredDeviceType_String,
                                 "halden/" + m_sSerialNumber);
    properties.SetStringProperty(m_ulContainer, vr::Prop_InputProfilePath_String,
                                 "{halden}/input/touch_profile.json");
    SetIconProperties(m_host.pProperties, m_ulContainer, m_nHmdType,
                      m_nHand == k_nLeftHand ? "left_controller" : "right_controller");
}

// Creates the server's components and stores their handles. Without an input interface it leaves
// early, and no skeleton is made either.
void COculusTouchControllerDriver::SetupInputComponents() {
    vr::IVRDriverInput* pInput = m_host.pInput;
    if (!pInput)
        return;
    pInput->CreateHapticComponent(m_ulContainer, "/output/haptic", &m_ulHaptic);
    for (size_t unAt = 0; unAt < Component_BooleanCount; ++unAt) {
        // Reset first, so that a component this hand lacks keeps an invalid handle and
        // SendChangedBooleans passes over it. On the left hand, for example, the A and B rows have
        // a 0 bit and are not created.
        m_rgulBooleans[unAt] = vr::k_ulInvalidInputComponentHandle;
        if (k_rgBooleans[unAt].rgunBit[m_nHand] != 0)
            pInput->CreateBooleanComponent(m_ulContainer, k_rgBooleans[unAt].pchPath,
                                           &m_rgulBooleans[unAt]);
    }
    for (size_t unAt = 0; unAt < Scalar_Count; ++unAt) {
        pInput->CreateScalarComponent(m_ulContainer, k_rgScalars[unAt].pchPath,
                                      &m_rgulScalars[unAt], vr::VRScalarType_Absolute,
                                      k_rgScalars[unAt].eUnits);
    }
    CreateHandSkeleton();
}

// Replaces any earlier skeleton. The new one is built outside the mutex, and the skeleton and the
// pointer to its logic are then published together under it, so an update sees both or neither.
void COculusTouchControllerDriver::CreateHandSkeleton() {
    DestroyHandSkeleton();
    // The logic pointer stays null in this case, and the pose updates check for that.
    if (!m_host.pInput || !m_host.pHandResources)
        return;
    auto pLogic = std::make_unique<CHandPoseLogic_OculusTouch>(*m_host.pHandResources);
    // Taken before the move below: the evaluator becomes the owner of the logic, and this plain
    // pointer is how the inputs still reach it.
    CHandPoseLogic_OculusTouch* pHandPoseLogic = pLogic.get();
    auto pSkeleton = std::make_unique<HandAnimEvaluator>(
        *m_host.pInput, m_ulContainer, std::move(pLogic), m_nHand, *m_host.pHandResources);
    const std::lock_guard lock(m_handMutex);
    m_pHandPoseLogic = pHandPoseLogic;
    m_pHandSkeleton = std::move(pSkeleton);
}

// Clears the logic pointer and moves the skeleton out under the mutex, then lets the local destroy
// it after the lock is released. An update waiting for the mutex is not held up by the
// destruction, and finds a null pointer instead of freed logic.
void COculusTouchControllerDriver::DestroyHandSkeleton() {
    std::unique_ptr<HandAnimEvaluator> pSkeleton;
    {
        const std::lock_guard lock(m_handMutex);
        m_pHandPoseLogic = nullptr;
        pSkeleton = std::move(m_pHandSkeleton);
    }
}

// An update that is inside the mutex finishes with the logic before it goes; a later one finds
// none and skips the hand pose.
void COculusTouchControllerDriver::Deactivate() {
    IOculusTrackedDeviceDriver::Deactivate();
    DestroyHandSkeleton();
}

// Asks for the tracking state at the present time. Without a session the empty fallback state has
// no valid orientation, so ConvertTouchPose returns an invalid, uninitialized pose.
vr::DriverPose_t COculusTouchControllerDriver::GetPose() {
    const OvrTrackingState_t tracking = CallWithSession(
        m_state, OvrTrackingState_t{}, [](const LibOvrApi_t& api, OvrSession_t session) {
            return api.ovr_GetTrackingState(session, api.ovr_GetTimeInSeconds(), false);
        });
    return ConvertTouchPose(tracking, m_nHand, m_bConnected, RuntimeNow());
}

// Works from its arguments alone. nHand must be 0 or 1, as it indexes the runtime's per-hand
// arrays.
vr::DriverPose_t COculusTouchControllerDriver::ConvertTouchPose(const OvrTrackingState_t& tracking,
                                                                int32_t nHand, bool bConnected,
                                                                double dNow) {
    const OvrPoseState_t& hand = tracking.handPoses[nHand];
    const uint32_t unStatus = tracking.unHandStatusFlags[nHand];
    vr::DriverPose_t pose{};
    // Positive when the sample lies ahead of now: a sample time of 10.010 s at 10.000 s gives
    // 0.010.
    pose.timeOffset = hand.dTimeInSeconds - dNow;
    pose.qWorldFromDriverRotation = k_identityQuaternion;
    pose.qDriverFromHeadRotation = k_driverFromHeadRotation;
    pose.vDriverFromHeadTranslation = {
        {k_rgdDriverFromHeadX[nHand], k_dDriverFromHeadY, k_dDriverFromHeadZ}};
    // Taken from the tracking state's overall flags, not from this hand's.
    pose.bWillDriftInYaw = (tracking.unStatusFlags & OvrStatus_PositionValid) == 0;
    pose.bConnected = bConnected;
    // Orientation is the least that a usable pose needs. Without it the position and velocities
    // keep their zeros and the rotation is set to identity, so that it remains a proper rotation.
    if ((unStatus & OvrStatus_OrientationValid) == 0) {
        pose.qRotation = k_identityQuaternion;
        pose.bPoseValid = false;
        pose.eResult = vr::TrackingResult_Uninitialized;
        return pose;
    }
    pose.vPosition = ToVector(hand.pose.position);
    pose.qRotation = ToHmdQuaternion(hand.pose.orientation);
    pose.vVelocity = ToVector(hand.linearVelocity);
    pose.vAcceleration = ToVector(hand.linearAcceleration);
    pose.vAngularVelocity = ToVector(hand.angularVelocity);
    pose.bPoseValid = true;
    // With an orientation but no position the pose still counts as valid, and the result tells the
    // server that the controller is out of range.
    pose.eResult = (unStatus & OvrStatus_PositionValid) ? vr::TrackingResult_Running_OK
                                                        : vr::TrackingResult_Running_OutOfRange;
    return pose;
}

// Converts first, then updates the connection, because UpdateConnection needs a pose to report a
// loss with. The inputs come last, so they follow the new connection state.
void COculusTouchControllerDriver::UpdateFromTrackingState(const OvrTrackingState_t& tracking) {
    const vr::DriverPose_t pose = ConvertTouchPose(tracking, m_nHand, m_bConnected, RuntimeNow());
    if (UpdateConnection(pose)) {
        vr::DriverPose_t connected = pose;
        // The pose was converted before UpdateConnection stored the new state, so on the first
        // update after a connect its flag still says disconnected.
        connected.bConnected = true;
        ReportPose(connected);
        // Held while the logic is used, so that DestroyHandSkeleton cannot free it in between.
        const std::lock_guard lock(m_handMutex);
        if (m_pHandPoseLogic) {
            // Chains the same three rotations that the reported pose carries, so the hand logic
            // gets the orientation the server would compute.
            m_pHandPoseLogic->SetOrientation(pose.qWorldFromDriverRotation * pose.qRotation *
                                             pose.qDriverFromHeadRotation);
        }
    }
    UpdateInputs();
}

// Stores the connection state and returns it. Only a change gets past the exchange, so the log
// line, the disconnected pose and the releases happen once per transition.
bool COculusTouchControllerDriver::UpdateConnection(const vr::DriverPose_t& pose) {
    const uint32_t unConnectedTypes =
        CallWithSession(m_state, 0u, [](const LibOvrApi_t& api, OvrSession_t session) {
            return api.ovr_GetConnectedControllerTypes(session);
        });
    // Without a session the reported types are 0, which reads as disconnected. A zero mask does
    // too.
    const bool bConnected = m_unControllerMask != 0 && (unConnectedTypes & m_unControllerMask);
    if (m_bConnected.exchange(bConnected) == bConnected)
        return bConnected;
    DriverLogf("Oculus touch %s controller state %s.\n", m_sSerialNumber.c_str(),
               bConnected ? "connected" : "disconnected");
    if (!bConnected) {
        // Without this the server would keep the controller as last seen: connected, and with
        // whatever was held at that moment still held.
        vr::DriverPose_t disconnected = pose;
        disconnected.bConnected = false;
        ReportPose(disconnected);
        ReleaseHeldInputs();
    }
    return bConnected;
}

// Comparing zero words with the last sent ones yields a false update for exactly the booleans that
// were on.
void COculusTouchControllerDriver::ReleaseHeldInputs() {
    if (IsActivated())
        SendChangedBooleans(0, 0);
    // Cleared here as well, because nothing is sent while the device is not activated and the old
    // words would otherwise remain.
    m_unSentButtons = 0;
    m_unSentTouches = 0;
}

// Reads the runtime's input state once and passes the same snapshot to the booleans, the scalars
// and the hand pose.
void COculusTouchControllerDriver::UpdateInputs() {
    if (!m_bConnected) {
        // Every held input is sent again after a reconnect.
        m_unSentButtons = 0;
        m_unSentTouches = 0;
        return;
    }
    OvrInputState_t input{};
    const OvrResult_t nRead =
        CallWithSession(m_state, OvrResult_t{OvrError_NotInitialized},
                        [&](const LibOvrApi_t& api, OvrSession_t session) {
                            return api.ovr_GetInputState(session, m_unControllerMask, &input);
                        });
    // A failed read, or no session, leaves the sent words alone. The next good read is then
    // compared with what the server last received, and no false release goes out.
    if (OvrFailed(nRead))
        return;
    // Returning before the sent words move on means that whatever is held is still sent once the
    // device is activated.
    if (!IsActivated())
        return;
    SendChangedBooleans(input.unButtons, input.unTouches);
    if (vr::IVRDriverInput* pInput = m_host.pInput) {
        // In EScalar order. Unlike the booleans, the scalars are sent on every update without a
        // comparison.
        const float rgflValues[Scalar_Count] = {
            input.thumbstick[m_nHand].x, input.thumbstick[m_nHand].y,
            input.flIndexTriggerRaw[m_nHand], input.flHandTriggerRaw[m_nHand]};
        for (size_t unAt = 0; unAt < Scalar_Count; ++unAt)
            pInput->UpdateScalarComponent(m_rgulScalars[unAt], rgflValues[unAt], 0);
    }
    UpdateHandPose(input, input.unButtons, input.unTouches);
}

// Looks a component up in the word its row names. A row with a 0 bit for this hand gives false
// whatever the words hold.
bool COculusTouchControllerDriver::IsOn(size_t unComponent, uint32_t unButtons,
                                        uint32_t unTouches) const {
    const BooleanInput_t& boolean = k_rgBooleans[unComponent];
    const uint32_t unWord = boolean.eWord == EInputWord::Buttons ? unButtons : unTouches;
    return (unWord & boolean.rgunBit[m_nHand]) != 0;
}

// Compares each component in the new words with the last sent ones. If the left hand's last
// buttons held X and the new ones hold Y, x/click goes false and y/click goes true. Bits of the
// other hand may differ without causing an update, since IsOn masks them out.
void COculusTouchControllerDriver::SendChangedBooleans(uint32_t unButtons, uint32_t unTouches) {
    vr::IVRDriverInput* pInput = m_host.pInput;
    for (size_t unAt = 0; pInput && unAt < Component_BooleanCount; ++unAt) {
        const bool bOn = IsOn(unAt, unButtons, unTouches);
        if (m_rgulBooleans[unAt] != vr::k_ulInvalidInputComponentHandle &&
            bOn != IsOn(unAt, m_unSentButtons, m_unSentTouches))
            pInput->UpdateBooleanComponent(m_rgulBooleans[unAt], bOn, 0);
    }
    // Stored after the loop, which still needs the old words for its comparison.
    m_unSentButtons = unButtons;
    m_unSentTouches = unTouches;
}

// Translates the runtime's per-hand bits into the hand logic's own masks, which do not depend on
// the hand.
void COculusTouchControllerDriver::UpdateHandPose(const OvrInputState_t& input, uint32_t unButtons,
                                                  uint32_t unTouches) {
    const std::lock_guard lock(m_handMutex);
    if (!m_pHandPoseLogic)
        return;
    // For example, the left hand pressing Y with the thumb on the rest gives Clicked_UpperButton
    // in unClicked and Touched_ThumbRest in unTouched. If the touch word holds the Y bit as well,
    // unTouched also gets Clicked_UpperButton.
    uint32_t unClicked = 0;
    uint32_t unTouched = 0;
    for (const HandMaskBit_t& bit : k_rgHandMaskBits) {
        if (unButtons & bit.rgunBit[m_nHand])
            unClicked |= bit.unMaskBit;
        if (unTouches & bit.rgunBit[m_nHand])
            unTouched |= bit.unMaskBit;
    }
    m_pHandPoseLogic->SetButtons(unClicked, unTouched);
    m_pHandPoseLogic->SetJoystick(input.thumbstick[m_nHand].x, input.thumbstick[m_nHand].y);
    m_pHandPoseLogic->SetTrigger(input.flIndexTriggerRaw[m_nHand]);
    m_pHandPoseLogic->SetGrip(input.flHandTriggerRaw[m_nHand]);
}

// Maps linearly and clamps: 240 Hz gives (240 - 160) * 0.00625 = 0.5, and 0 Hz gives -1, which
// becomes 0.
float COculusTouchControllerDriver::ToVibrationFrequency(float flHertz) {
    return std::clamp((flHertz - k_flLowestVibrationHz) * k_flVibrationPerHz, 0.f, 1.f);
}

void COculusTouchControllerDriver::HandleServerEvent(const vr::VREvent_t& event) {
    // The event names a component by its handle, so one meant for another device is dropped here.
    // The check for an invalid own handle keeps an event without a proper handle from matching a
    // component that was not created.
    if (event.eType != vr::VREvent_Input_HapticVibration || !IsActivated() ||
        m_ulHaptic == vr::k_ulInvalidInputComponentHandle ||
        event.data.haptic.ulComponent != m_ulHaptic)
        return;
    const vr::HapticEventData_t& haptic = event.data.haptic;
    // Taken before the call into the runtime, so the time that call takes counts as part of the
    // pulse.
    const double dNow = GetSecondsSinceStart();
    SetVibration(ToVibrationFrequency(haptic.flFrequency), haptic.flAmplitude);
    double dStop = dNow + haptic.flDurationSeconds;
    // A real pulse is stretched to the minimum: 0.01 s stops at dNow + 0.04, while 0.1 s is left
    // as it is. A request with zero amplitude or frequency is not stretched.
    if (haptic.flAmplitude != 0 && haptic.flFrequency != 0)
        dStop = std::max(dStop, dNow + k_dMinimumPulseSeconds);
    // Replaces the stop time of an earlier pulse, even when the new one ends sooner.
    m_dHapticStopTime = dStop;
}

// Ends a pulse on the first frame after its stop time, so its real length is rounded up to the
// frame rate.
void COculusTouchControllerDriver::RunFrame() {
    const double dStop = m_dHapticStopTime;
    if (dStop != 0 && GetSecondsSinceStart() > dStop) {
        SetVibration(0, 0);
        m_dHapticStopTime = 0;
    }
}

// Both arguments are on the runtime's 0 to 1 scale, so a frequency in Hz has to pass through
// ToVibrationFrequency first. Two zeros switch the motor off.
void COculusTouchControllerDriver::SetVibration(float flFrequency, float flAmplitude) {
    CallWithSession(m_state, OvrResult_t{OvrError_NotInitialized},
                    [&](const LibOvrApi_t& api, OvrSession_t session) {
                        return api.ovr_SetControllerVibration(session, m_unControllerMask,
                                                              flFrequency, flAmplitude);
                    });
}
