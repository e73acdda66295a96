/*
 * Presents a tracked hand to the host as an input device. Activate writes the properties and
 * creates the components; after that two kinds of record drive them. OnTrackingInput updates the
 * index pinch and grip inputs from the click mask and the scalars, while OnHandRecord updates the
 * skeleton, the other gestures, the system button and the two poses. Both return early unless
 * m_bActivated is set, which Activate does as one of its last steps and which Deactivate and
 * StopHandAnimation undo.
 */
#include "tethra/driver_tethra/devices/trlhandtrackingdriver.h"

#include "tethra/driver_tethra/devices/trlcontrollerfamily.h"

#include "vrcommon/math/quaternion.h"
#include "vrcore/log.h"

#include "tandril/propertyaccessor.h"

namespace {

constexpr const char* k_pchLogTag = "[TRLControllerHand]";

} // namespace

TRLHandTrackingDriver::TRLHandTrackingDriver(int nHand, ITRLDeviceSession& session)
    : TRLBaseControllerDriver(session, nHand, TRLControllerKind_HandTracking) {
    // Each description and status reaches this device twice; the second call of a description
    // finds the device added and stops.
    AddValueListeners();
}

// The index is reset before the base class destructor runs, so anything that reads it there finds
// no device.
TRLHandTrackingDriver::~TRLHandTrackingDriver() {
    m_unObjectId = vr::k_unTrackedDeviceIndexInvalid;
    LogInfo("[TRLHandTrackingDriver] ~TRLHandTrackingDriver()\n");
}

vr::EVRInitError TRLHandTrackingDriver::Activate(vr::TrackedDeviceIndex_t unObjectId) {
    m_unObjectId = unObjectId;
    // The container is needed first: WriteOwnFamily and CreateComponents write their properties
    // and components to it.
    m_ulContainer = m_session.Properties().DeviceIndexToPropertyContainer(unObjectId);
    LogInfo("%s Activating controller on TrackedDeviceIndex_t %d\n", k_pchLogTag, unObjectId);
    m_bActivationSucceeded = false;
    // On failure the device stays without components, and m_bActivationSucceeded keeps the false
    // set just above.
    if (!ApplyDescription(k_pchLogTag))
        return vr::VRInitError_Driver_Unknown;
    WriteOwnFamily();
    // Handles from an earlier activation are dropped, so both arrays hold zeros if no components
    // are created this time.
    m_clickComponents = {};
    m_scalarComponents = {};
    if (m_sControllerType == k_pchControllerType) {
        LogInfo("%s Activating hand tracking driver\n", k_pchLogTag);
        CreateComponents();
    }
    // The flags come after CreateComponents because m_bActivated opens the way for records, and
    // these use the handles created there.
    m_bActivationSucceeded = true;
    m_bActivated = true;
    m_session.RequestDashboardTutorial();
    return vr::VRInitError_None;
}

// Applies only to the two model numbers below and returns without a change for others. It runs
// after ApplyDescription, so where both write a property, the value from here stays.
void TRLHandTrackingDriver::WriteOwnFamily() {
    if (m_sModelNumber != "Tethra Hand Tracker (Left Hand)" &&
        m_sModelNumber != "Tethra Hand Tracker (Right Hand)")
        return;
    const vr::CPropertyAccessor properties(&m_session.Properties());
    properties.SetStringProperty(m_ulContainer, vr::Prop_ModelNumber_String, m_sModelNumber);
    properties.SetStringProperty(m_ulContainer, vr::Prop_TrackingSystemName_String, "tethra");
    properties.SetStringProperty(m_ulContainer, vr::Prop_ResourceRoot_String, "tethra");
    properties.SetStringProperty(
        m_ulContainer, vr::Prop_InputProfilePath_String,
        "{tethra}/input/trl_hand_interaction_augmented_input_profile.json");
    properties.SetStringProperty(m_ulContainer, vr::Prop_ControllerType_String,
                                 k_pchControllerType);
    properties.SetStringProperty(m_ulContainer, vr::Prop_RenderModelName_String,
                                 "{tethra}/rendermodels/shuttlecock");
    // Activate compares this member, not the property, right after this call. Without the
    // assignment it would create the components only if the member already held this type.
    m_sControllerType = k_pchControllerType;
}

// Creates the components and keeps their handles for the update methods. It must run after
// m_ulContainer is set, and a path changed here has to match the input profile that WriteOwnFamily
// names.
void TRLHandTrackingDriver::CreateComponents() {
    vr::IVRDriverInput& input = m_session.Input();
    const auto Boolean = [&](const char* pchPath, Handle_t* pulHandle) {
        input.CreateBooleanComponent(m_ulContainer, pchPath, pulHandle);
    };
    const auto Scalar = [&](const char* pchPath, Handle_t* pulHandle) {
        input.CreateScalarComponent(m_ulContainer, pchPath, pulHandle, vr::VRScalarType_Absolute,
                                    vr::VRScalarUnits_NormalizedOneSided);
    };
    input.CreatePoseComponent(m_ulContainer, "/pose/tip", &m_ulTipPose);
    input.CreatePoseComponent(m_ulContainer, "/pose/grip", &m_ulGripPose);
    Boolean("/input/system/click", &m_ulSystemClick);
    // Positions in the two arrays matter, because OnTrackingInput passes the whole arrays on with
    // the record's mask and scalars. Index pinch is entry 0 and grip entry 1 in both; the other
    // entries stay 0.
    Scalar("/input/index_pinch/value", &m_scalarComponents[0]);
    Boolean("/input/index_pinch/click", &m_clickComponents[0]);
    Scalar("/input/grip/value", &m_scalarComponents[1]);
    Boolean("/input/grip/click", &m_clickComponents[1]);
    // From here on the gestures have handle pairs of their own, because they are driven by the
    // flag bits in OnHandRecord and not by the click mask.
    Scalar("/input/index_point/value", &m_indexPoint.ulValue);
    Boolean("/input/index_point/click", &m_indexPoint.ulClick);
    Scalar("/input/middle_pinch/value", &m_middlePinch.ulValue);
    Boolean("/input/middle_pinch/click", &m_middlePinch.ulClick);
    Scalar("/input/ring_pinch/value", &m_ringPinch.ulValue);
    Boolean("/input/ring_pinch/click", &m_ringPinch.ulClick);
    Scalar("/input/pinky_pinch/value", &m_pinkyPinch.ulValue);
    Boolean("/input/pinky_pinch/click", &m_pinkyPinch.ulClick);
    input.CreateHapticComponent(m_ulContainer, "/output/haptic", &m_ulHaptic);
    const bool bLeft = m_nHand == Hand_Left;
    // The side chosen here sets both the input path and the skeleton path, and they have to agree.
    // No grip limit transforms are given, hence the null pointer with a count of 0.
    input.CreateSkeletonComponent(
        m_ulContainer, bLeft ? "/input/skeleton/left" : "/input/skeleton/right",
        bLeft ? "/skeleton/hand/left" : "/skeleton/hand/right", "/pose/raw",
        vr::SkeletalTrackingLevel_Full, nullptr, 0, &m_ulSkeleton);

    const vr::CPropertyAccessor properties(&m_session.Properties());
    const std::string sPrefix = std::string("{tethra}/icons/") + (bLeft ? "left_" : "right_");
    // The off and standby states share one picture; the side's prefix is put before each file
    // name.
    properties.SetStringProperty(m_ulContainer, vr::Prop_NamedIconPathDeviceOff_String,
                                 sPrefix + "handtracking_off.png");
    properties.SetStringProperty(m_ulContainer, vr::Prop_NamedIconPathDeviceStandby_String,
                                 sPrefix + "handtracking_off.png");
    properties.SetStringProperty(m_ulContainer, vr::Prop_NamedIconPathDeviceSearching_String,
                                 sPrefix + "handtracking_searching.gif");
    properties.SetStringProperty(m_ulContainer, vr::Prop_NamedIconPathDeviceReady_String,
                                 sPrefix + "handtracking_ready.png");
    properties.SetStringProperty(m_ulContainer, vr::Prop_NamedIconPathDeviceReadyAlert_String,
                                 sPrefix + "handtracking_ready_info.png");
    properties.SetInt32Property(m_ulContainer, vr::Prop_ControllerRoleHint_Int32,
                                bLeft ? vr::TrackedControllerRole_LeftHand
                                      : vr::TrackedControllerRole_RightHand);
    properties.SetBoolProperty(m_ulContainer, vr::Prop_IsHandTracker_Bool, true);
    TRLWriteLegacyControllerProperties(m_session.Properties(), m_ulContainer);
}

// Feeds the inputs that come with the tracking record. The hand pose argument is ignored, since
// the tip and grip poses arrive through OnHandRecord.
void TRLHandTrackingDriver::OnTrackingInput(int nHand, const TRLTrackingRecord_t& record,
                                            const vr::DriverPose_t&) {
    if (nHand < 0 || nHand > 1)
        return;
    const TRLHandInputBlock_t input = record.hands[nHand];
    // A block meant for another kind of device is dropped, so its click mask never reaches this
    // device's buttons or press count.
    if (input.unWantedKind != TRLControllerKind_HandTracking || !m_bActivated)
        return;
    UpdateBooleans(m_clickComponents, input.ulClickMask);
    UpdateScalars(m_scalarComponents, input);
    m_session.AddPresses(TRLPressCounter_Hand, CountNewPresses(input.ulClickMask));
}

// A gesture is simply on or off, so its scalar jumps between 0 and 1 together with the click. A
// handle of 0 means that there is no component, and that half is skipped.
void TRLHandTrackingDriver::UpdateGesture(const Gesture_t& gesture, bool bOn) {
    vr::IVRDriverInput& input = m_session.Input();
    if (gesture.ulValue)
        input.UpdateScalarComponent(gesture.ulValue, bOn ? 1.0f : 0.0f, 0);
    if (gesture.ulClick)
        input.UpdateBooleanComponent(gesture.ulClick, bOn, 0);
}

void TRLHandTrackingDriver::UpdatePose(Handle_t ulComponent, const std::array<float, 4>& rotation,
                                       const std::array<float, 3>& position) {
    if (!ulComponent)
        return;
    // The four rotation numbers are passed on in the order they came, so the record and
    // HmdQuaternion_t must agree on which one is first.
    const vr::HmdQuaternion_t q = {rotation[0], rotation[1], rotation[2], rotation[3]};
    const vr::HmdMatrix34_t matrix =
        Quaternion_ToMatrix34(q, {position[0], position[1], position[2]});
    m_session.Input().UpdatePoseComponent(ulComponent, &matrix, 0);
}

// Updates everything that comes with a hand record. Without the skeleton bit the whole record is
// dropped, gestures and poses included, so no button is released by such a record.
void TRLHandTrackingDriver::OnHandRecord(const TRLHandRecord_t& record) {
    if (!m_bActivated || !(record.unHandByte & TRLHandRecord_t::HandByte_HasSkeleton))
        return;
    const TRLHandSkeleton_t bones = TRLHandSkeletonFromRecord(record.skeleton);
    // The bones are copied as raw bytes below. This check covers the size alone, so the order and
    // types of the fields must be kept equal by hand.
    static_assert(sizeof(TRLBoneTransform_t) == sizeof(vr::VRBoneTransform_t));
    std::array<vr::VRBoneTransform_t, k_unTRLHandBones> transforms;
    std::memcpy(transforms.data(), bones.data(), sizeof(transforms));
    vr::IVRDriverInput& input = m_session.Input();
    // Both motion ranges get the same bones, as a bare hand has no controller in it that would
    // limit the fingers.
    if (m_ulSkeleton) {
        input.UpdateSkeletonComponent(m_ulSkeleton, vr::SkeletalMotionRange_WithoutController,
                                      transforms.data(), k_unTRLHandBones);
        input.UpdateSkeletonComponent(m_ulSkeleton, vr::SkeletalMotionRange_WithController,
                                      transforms.data(), k_unTRLHandBones);
    }
    // Each masked bit turns into a bool, so a cleared bit sends a release just as a set bit sends
    // a press, with every record that gets this far.
    const uint16_t usFlags = record.usGestures;
    UpdateGesture(m_indexPoint, usFlags & TRLHandRecord_t::Gesture_IndexPoint);
    UpdateGesture(m_middlePinch, usFlags & TRLHandRecord_t::Gesture_MiddlePinch);
    UpdateGesture(m_ringPinch, usFlags & TRLHandRecord_t::Gesture_RingPinch);
    UpdateGesture(m_pinkyPinch, usFlags & TRLHandRecord_t::Gesture_PinkyPinch);
    // Both hands create the system button, but only the left one updates it; the gesture bit in a
    // right hand's record has no effect.
    if (m_nHand == Hand_Left && m_ulSystemClick)
        input.UpdateBooleanComponent(m_ulSystemClick, usFlags & TRLHandRecord_t::Gesture_System, 0);
    // UpdatePose skips a component whose handle is 0, so these calls need no check of their own.
    UpdatePose(m_ulTipPose, record.tipRotation.Get(), record.tipPosition.Get());
    UpdatePose(m_ulGripPose, record.gripRotation.Get(), record.gripPosition.Get());
}
