#include "tethra/driver_tethra/devices/trlcontrollerdriver.h"

#include "tethra/driver_tethra/devices/trlcontrollerfamily.h"
#include "tethra/driver_tethra/devices/trlsettingread.h"

#include "tethra/driver_tethra/link/trlrecord.h"

#include "vrcommon/handpose/handanimevaluator.h"
#include "vrcommon/handpose/handposelogic_oculustouch.h"
#include "vrcommon/handpose/handposelogic_onyxacontroller.h"
#include "vrcommon/math/matrix34.h"
#include "vrcommon/math/quaternion.h"
#include "vrcore/log.h"
#include "vrcore/threadwatchdog.h"

#include "tandril/propertyaccessor.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <span>
#include <sstream>

namespace {

constexpr char k_pchSection[] = "driver_tethra";
constexpr char k_pchAliasesKey[] = "veyraControllerAliases";
constexpr char k_pchDefaultAliases[] = "onyxa_controller,onyxa_gamepad,veyra_gamepad";
constexpr char k_pchVeyraType[] = "veyra_controller";

/// One record buffer for both hands: each haptic record repeats the one before it.
TRLHapticRequest_t g_previousHaptic{};
uint16_t g_usHapticRecordCounter = 0;

float ReadFloat(vr::IVRSettings& settings, const std::string& sSection, const char* pchKey) {
    return settings.GetFloat(sSection.c_str(), pchKey);
}

double Radians(float flDegrees) {
    return flDegrees * std::numbers::pi / 180.0;
}

/// Where each input bit lands in the masks the hand pose logic reads.
struct BitMap_t {
    int nFrom, nTo;
};
constexpr BitMap_t k_thumbRestClicked[] = {{0, 0}, {1, 1}, {2, 3}, {3, 2}};
constexpr BitMap_t k_thumbRestTouched[] = {{0, 0}, {1, 1}, {2, 5}, {3, 2}, {4, 4}};
constexpr BitMap_t k_veyraButtons[] = {{0, 2},  {1, 1},  {2, 2},  {3, 1}, {4, 1},
                                       {5, 35}, {7, 33}, {8, 33}, {9, 0}, {10, 35}};

uint64_t MapBits(uint64_t ulMask, std::span<const BitMap_t> map) {
    uint64_t ulMapped = 0;
    for (const BitMap_t& bit : map) {
        if (ulMask & (uint64_t{1} << bit.nFrom))
            ulMapped |= uint64_t{1} << bit.nTo;
    }
    return ulMapped;
}

bool Bit(uint64_t ulMask, int nBit) {
    return (ulMask & (uint64_t{1} << nBit)) != 0;
}

bool IsValidQuaternion(const vr::HmdQuaternion_t& q) {
    if (std::isnan(q.w) || std::isnan(q.x) || std::isnan(q.y) || std::isnan(q.z))
        return false;
    return q.w != 0 || q.x != 0 || q.y != 0 || q.z != 0;
}

} // namespace

TRLControllerDriver::TRLControllerDriver(int nHand, ITRLDeviceSession& session)
    : TRLBaseControllerDriver(session, nHand, TRLControllerKind_Controller) {}

TRLControllerDriver::~TRLControllerDriver() {
    std::unique_ptr<HandAnimEvaluator> pAnimation;
    const std::scoped_lock lock(m_controllerMutex);
    m_unObjectId = vr::k_unTrackedDeviceIndexInvalid;
    pAnimation = TakeHandAnimation();
}

std::vector<std::string> TRLControllerDriver::VeyraAliases(vr::IVRSettings& settings) {
    bool bFound = false;
    std::string sList = TRLReadSettingString(settings, k_pchSection, k_pchAliasesKey, &bFound);
    if (!bFound)
        sList = k_pchDefaultAliases;
    std::vector<std::string> aliases;
    std::stringstream stream(sList);
    for (std::string sAlias; std::getline(stream, sAlias, ',');)
        if (!sAlias.empty())
            aliases.push_back(sAlias);
    return aliases;
}

vr::EVRInitError TRLControllerDriver::Activate(vr::TrackedDeviceIndex_t unObjectId) {
    m_unObjectId = unObjectId;
    m_ulContainer = m_session.Properties().DeviceIndexToPropertyContainer(unObjectId);
    LogInfo("[TRLController] Activating controller on TrackedDeviceIndex_t %d\n", unObjectId);
    m_bActivationSucceeded = false;
    if (!ApplyDescription("[TRLController]"))
        return vr::VRInitError_Driver_Unknown;

    ApplyFamily();
    const vr::CPropertyAccessor properties(&m_session.Properties());
    properties.SetBoolProperty(m_ulContainer, vr::Prop_AdvancedPrediction_Bool, true);
    properties.SetInt32Property(m_ulContainer, vr::Prop_ControllerRoleHint_Int32,
                                m_nHand == Hand_Left ? vr::TrackedControllerRole_LeftHand
                                                     : vr::TrackedControllerRole_RightHand);
    if (!CreateComponents()) {
        LogInfo("[TRLController] Activate Error: Unsupported controller type \"%s\"\n",
                m_sControllerType.c_str());
        return vr::VRInitError_Driver_Unknown;
    }
    StartHandAnimation();
    m_session.Input().CreateHapticComponent(m_ulContainer, "/output/haptic", &m_ulHapticComponent);
    m_bActivationSucceeded = true;
    m_bActivated = true;
    LogInfo("[TRLController] Finished activation\n");
    return vr::VRInitError_None;
}

void TRLControllerDriver::ApplyFamily() {
    const EClientHmdType eHeadset = m_session.HeadsetType();
    const vr::CPropertyAccessor properties(&m_session.Properties());
    if (std::optional<TRLControllerFamily_t> family =
            TRLControllerFamilyFor(m_sModelNumber, eHeadset)) {
        if (family->sControllerType == "oculus_touch") {
            LogInfo("[TRLController] Overriding Quest specific properties for %s\n",
                    m_sModelNumber.c_str());
            LogInfo("[TRLController] Reported HMD model is %d\n", static_cast<int>(eHeadset));
        } else if (family->sControllerType == "vive_focus3_controller") {
            LogInfo("[TRLController] Setting up HTC Vive Focus Controller: %s\n",
                    (std::string("{tethra}/icons/") + (family->bLeft ? "left_" : "right_") +
                     "vive_focus3_off.png")
                        .c_str());
        }
        properties.SetStringProperty(m_ulContainer, vr::Prop_TrackingSystemName_String,
                                     family->sTrackingSystem);
        properties.SetStringProperty(m_ulContainer, vr::Prop_RenderModelName_String,
                                     family->sRenderModel);
        properties.SetStringProperty(m_ulContainer, vr::Prop_ResourceRoot_String, "tethra");
        properties.SetStringProperty(m_ulContainer, vr::Prop_InputProfilePath_String,
                                     family->sInputProfile);
        properties.SetStringProperty(m_ulContainer, vr::Prop_ControllerType_String,
                                     family->sControllerType);
        for (size_t unIcon = 0; unIcon < family->icons.size(); ++unIcon)
            properties.SetStringProperty(m_ulContainer, k_eTRLControllerIconProperties[unIcon],
                                         family->icons[unIcon]);
        properties.SetStringProperty(m_ulContainer, vr::Prop_ModelNumber_String, m_sModelNumber);
        TRLWriteLegacyControllerProperties(m_session.Properties(), m_ulContainer);
        m_sControllerType = family->sControllerType;
    }
    if (eHeadset == ClientHmdType_Unknown ||
        m_sModelNumber == "Khronos Generic (Left Controller)" ||
        m_sModelNumber == "Khronos Generic (Right Controller)")
        ApplyUnknownHeadsetSettings();
}

void TRLControllerDriver::ApplyUnknownHeadsetSettings() {
    vr::IVRSettings& settings = m_session.Settings();
    const std::string sSection =
        "tethra_" + m_session.HeadsetModelNumber() + "_controller_" +
        (m_sModelNumber.find("Left Controller") != std::string::npos ? "left" : "right");
    static constexpr TRLSettingProperty_t k_overrides[] = {
        {"modelNumber", vr::Prop_ModelNumber_String},
        {"trackingSystemName", vr::Prop_TrackingSystemName_String},
        {"inputProfilePath", vr::Prop_InputProfilePath_String},
        {"controllerType", vr::Prop_ControllerType_String},
        {"renderModelName", vr::Prop_RenderModelName_String},
    };
    const vr::CPropertyAccessor properties(&m_session.Properties());
    for (const TRLSettingProperty_t& entry : k_overrides) {
        bool bFound = false;
        const std::string sValue = TRLReadSettingString(settings, sSection, entry.pchKey, &bFound);
        if (!bFound) {
            LogWithLevel(LogLevel_Warning,
                         "[TRLController] Unable to find override properties for unknown key: "
                         "%s:%s\n",
                         sSection.c_str(), entry.pchKey);
            continue;
        }
        properties.SetStringProperty(m_ulContainer, entry.eProperty, sValue);
        if (entry.eProperty == vr::Prop_ControllerType_String)
            m_sControllerType = sValue;
    }

    const std::scoped_lock lock(m_controllerMutex);
    m_bOffset = settings.GetBool(sSection.c_str(), "providesOffsetOverride");
    if (!m_bOffset)
        return;
    m_vOffsetTranslation = {ReadFloat(settings, sSection, "offsetPosX"),
                            ReadFloat(settings, sSection, "offsetPosY"),
                            ReadFloat(settings, sSection, "offsetPosZ")};
    const vr::HmdVector3_t angles = {
        static_cast<float>(Radians(ReadFloat(settings, sSection, "offsetDegX"))),
        static_cast<float>(Radians(ReadFloat(settings, sSection, "offsetDegY"))),
        static_cast<float>(Radians(ReadFloat(settings, sSection, "offsetDegZ")))};
    m_qOffsetRotation = Quaternion_FromMatrix34(EulerToMatrix34(angles));
}

void TRLControllerDriver::CreateBoolean(std::array<Handle_t, k_unMaskBits>& table, size_t unIndex,
                                        const char* pchPath) {
    m_session.Input().CreateBooleanComponent(m_ulContainer, pchPath, &table[unIndex]);
}

void TRLControllerDriver::CreateScalar(size_t unIndex, const char* pchPath,
                                       vr::EVRScalarUnits eUnits) {
    m_session.Input().CreateScalarComponent(m_ulContainer, pchPath, &m_scalarComponents[unIndex],
                                            vr::VRScalarType_Absolute, eUnits);
}

bool TRLControllerDriver::CreateComponents() {
    const std::scoped_lock lock(m_controllerMutex);
    m_touchComponents = {};
    m_clickComponents = {};
    m_scalarComponents = {};
    if (m_sControllerType == "oculus_touch" || m_sControllerType == "pico_controller" ||
        m_sControllerType == "vive_focus3_controller") {
        CreateTouchFamilyComponents();
        return true;
    }
    const std::vector<std::string> aliases = VeyraAliases(m_session.Settings());
    if (m_sControllerType == k_pchVeyraType ||
        std::find(aliases.begin(), aliases.end(), m_sControllerType) != aliases.end()) {
        m_sControllerType = k_pchVeyraType;
        CreateVeyraComponents();
        return true;
    }
    return false;
}

void TRLControllerDriver::CreateTouchFamilyComponents() {
    if (m_nHand == Hand_Right) {
        CreateBoolean(m_touchComponents, 0, "/input/a/touch");
        CreateBoolean(m_clickComponents, 0, "/input/a/click");
        CreateBoolean(m_touchComponents, 1, "/input/b/touch");
        CreateBoolean(m_clickComponents, 1, "/input/b/click");
    } else {
        CreateBoolean(m_touchComponents, 0, "/input/x/touch");
        CreateBoolean(m_clickComponents, 0, "/input/x/click");
        CreateBoolean(m_touchComponents, 1, "/input/y/touch");
        CreateBoolean(m_clickComponents, 1, "/input/y/click");
        CreateBoolean(m_clickComponents, 2, "/input/system/click");
    }
    CreateBoolean(m_clickComponents, 3, "/input/joystick/click");
    CreateBoolean(m_touchComponents, 2, "/input/trigger/touch");
    CreateBoolean(m_touchComponents, 3, "/input/joystick/touch");
    CreateBoolean(m_touchComponents, 4, "/input/thumbrest/touch");
    CreateScalar(0, "/input/trigger/value", vr::VRScalarUnits_NormalizedOneSided);
    CreateScalar(1, "/input/joystick/x", vr::VRScalarUnits_NormalizedTwoSided);
    CreateScalar(2, "/input/joystick/y", vr::VRScalarUnits_NormalizedTwoSided);
    CreateScalar(3, "/input/grip/value", vr::VRScalarUnits_NormalizedOneSided);
    if (m_sControllerType == "vive_focus3_controller") {
        CreateBoolean(m_clickComponents, 4, "/input/squeeze/click");
        CreateBoolean(m_clickComponents, 5, "/input/trigger/click");
    }
}

void TRLControllerDriver::CreateVeyraComponents() {
    const vr::CPropertyAccessor properties(&m_session.Properties());
    struct Button_t {
        const char* pchClick;
        const char* pchTouch;
    };
    // Click and touch component i of each hand's five buttons.
    static constexpr Button_t k_rightButtons[] = {
        {"/input/a/click", "/input/a/touch"},       {"/input/b/click", "/input/b/touch"},
        {"/input/x/click", "/input/x/touch"},       {"/input/y/click", "/input/y/touch"},
        {"/input/menu/click", "/input/menu/touch"},
    };
    static constexpr Button_t k_leftButtons[] = {
        {"/input/dpad_down/click", "/input/dpad_down/touch"},
        {"/input/dpad_right/click", "/input/dpad_right/touch"},
        {"/input/dpad_left/click", "/input/dpad_left/touch"},
        {"/input/dpad_up/click", "/input/dpad_up/touch"},
        {"/input/view/click", "/input/view/touch"},
    };
    const auto& buttons = m_nHand == Hand_Right ? k_rightButtons : k_leftButtons;
    for (size_t unButton = 0; unButton < std::size(buttons); ++unButton) {
        CreateBoolean(m_clickComponents, unButton, buttons[unButton].pchClick);
        CreateBoolean(m_touchComponents, unButton, buttons[unButton].pchTouch);
    }
    CreateBoolean(m_clickComponents, 5, "/input/thumbstick/click");
    CreateBoolean(m_touchComponents, 5, "/input/thumbstick/touch");
    CreateScalar(0, "/input/thumbstick/x", vr::VRScalarUnits_NormalizedTwoSided);
    CreateScalar(1, "/input/thumbstick/y", vr::VRScalarUnits_NormalizedTwoSided);
    CreateBoolean(m_clickComponents, 6, "/input/grip/click");
    CreateBoolean(m_touchComponents, 6, "/input/grip/touch");
    CreateScalar(3, "/input/grip/value", vr::VRScalarUnits_NormalizedOneSided);
    CreateBoolean(m_clickComponents, 7, "/input/bumper/click");
    CreateBoolean(m_touchComponents, 7, "/input/bumper/touch");
    CreateBoolean(m_clickComponents, 8, "/input/trigger/click");
    CreateBoolean(m_touchComponents, 8, "/input/trigger/touch");
    CreateScalar(2, "/input/trigger/value", vr::VRScalarUnits_NormalizedOneSided);

    const std::string sSide = m_nHand == Hand_Left ? "left" : "right";
    properties.SetStringProperty(m_ulContainer, vr::Prop_ControllerType_String, k_pchVeyraType);
    properties.SetStringProperty(m_ulContainer, vr::Prop_InputProfilePath_String,
                                 "{veyra_controller}/input/veyra_controller_profile.json");
    properties.SetStringProperty(m_ulContainer, vr::Prop_RenderModelName_String,
                                 "{veyra_controller}veyra_controller_" + sSide);
    static constexpr const char* k_endings[] = {"off.png",   "searching.gif", "error.png",
                                                "ready.png", "info.png",      "error.png",
                                                "off.png",   "info.png",      "ready_low.png"};
    for (size_t unIcon = 0; unIcon < std::size(k_endings); ++unIcon)
        properties.SetStringProperty(m_ulContainer, k_eTRLControllerIconProperties[unIcon],
                                     "{veyra_controller}/icons/" + sSide + "_veyra_controller_" +
                                         k_endings[unIcon]);
}

void TRLControllerDriver::StartHandAnimation() {
    CAnimResourceManager* pResources = m_session.HandResources();
    std::unique_ptr<IHandPoseLogic> pLogic;
    CHandPoseLogic_OculusTouch* pThumbRest = nullptr;
    CHandPoseLogic_OnyxaController* pVeyra = nullptr;
    if (pResources &&
        (m_sControllerType == "oculus_touch" || m_sControllerType == "pico_controller" ||
         m_sControllerType == "vive_focus3_controller")) {
        auto pNew = std::make_unique<CHandPoseLogic_OculusTouch>(*pResources);
        pThumbRest = pNew.get();
        pLogic = std::move(pNew);
    } else if (pResources && m_sControllerType == k_pchVeyraType) {
        auto pNew = std::make_unique<CHandPoseLogic_OnyxaController>(*pResources);
        pVeyra = pNew.get();
        pLogic = std::move(pNew);
    }
    // The evaluator loads the skeleton and creates the component before the lock is taken: the
    // tracking records keep coming meanwhile.
    std::unique_ptr<HandAnimEvaluator> pAnimation;
    if (pLogic) {
        pAnimation = std::make_unique<HandAnimEvaluator>(
            m_session.Input(), m_ulContainer, std::move(pLogic),
            m_nHand == Hand_Right ? HandAnimEvaluator::k_nRightHand
                                  : HandAnimEvaluator::k_nLeftHand,
            *pResources);
    }
    std::unique_ptr<HandAnimEvaluator> pEarlier;
    const std::scoped_lock lock(m_controllerMutex);
    pEarlier = TakeHandAnimation();
    m_pHandAnimation = std::move(pAnimation);
    m_pThumbRestLogic = pThumbRest;
    m_pVeyraLogic = pVeyra;
}

std::unique_ptr<HandAnimEvaluator> TRLControllerDriver::TakeHandAnimation() {
    m_pThumbRestLogic = nullptr;
    m_pVeyraLogic = nullptr;
    return std::move(m_pHandAnimation);
}

void TRLControllerDriver::Deactivate() {
    // Declared before the lock, so that the evaluator's thread is joined after it is released.
    std::unique_ptr<HandAnimEvaluator> pAnimation;
    const std::scoped_lock lock(m_controllerMutex);
    m_bActivated = false;
    pAnimation = TakeHandAnimation();
}

void TRLControllerDriver::StopHandAnimation() {
    Deactivate();
}

void TRLControllerDriver::OnTrackingInput(int nHand, const TRLTrackingRecord_t& record,
                                          const vr::DriverPose_t& handPose) {
    if (!IsValidQuaternion(handPose.qWorldFromDriverRotation) ||
        !IsValidQuaternion(handPose.qRotation) ||
        !IsValidQuaternion(handPose.qDriverFromHeadRotation))
        return;
    if (nHand < 0 || nHand > 1)
        return;
    const TRLHandInputBlock_t input = record.hands[nHand];
    if (input.unWantedKind != TRLControllerKind_Controller)
        return;

    const std::scoped_lock lock(m_controllerMutex);
    if (!m_bActivated)
        return;
    UpdateBooleans(m_touchComponents, input.ulTouchMask);
    UpdateBooleans(m_clickComponents, input.ulClickMask);
    UpdateScalars(m_scalarComponents, input);
    m_session.AddPresses(TRLPressCounter_Controller, CountNewPresses(input.ulClickMask));
    m_ulTouchMask = input.ulTouchMask;
    m_ulClickMask = input.ulClickMask;
    m_axes = input.axes;
    FeedHandPose(input, Quaternion_Multiply(Quaternion_Multiply(handPose.qWorldFromDriverRotation,
                                                                handPose.qRotation),
                                            handPose.qDriverFromHeadRotation));
}

TRLDebugControllerInput_t TRLControllerDriver::DebugInput() {
    const std::scoped_lock lock(m_controllerMutex);
    TRLDebugControllerInput_t input{.ulClickMask = m_ulClickMask, .ulTouchMask = m_ulTouchMask};
    for (size_t unAxis = 0; unAxis < input.analog.size(); ++unAxis)
        input.analog[unAxis] = static_cast<uint8_t>(m_axes[unAxis]);
    return input;
}

void TRLControllerDriver::FeedHandPose(const TRLHandInputBlock_t& input,
                                       const vr::HmdQuaternion_t& qOrientation) {
    const auto axis = [&](size_t unAxis) { return TRLAxisFromByte(input.axes[unAxis]); };
    // The third family of thumb-rest controllers has its logic, but its input is not fed to it.
    if (m_pThumbRestLogic &&
        (m_sControllerType == "oculus_touch" || m_sControllerType == "pico_controller")) {
        m_pThumbRestLogic->SetButtons(
            static_cast<uint32_t>(MapBits(input.ulClickMask, k_thumbRestClicked)),
            static_cast<uint32_t>(MapBits(input.ulTouchMask, k_thumbRestTouched)));
        m_pThumbRestLogic->SetJoystick(axis(1), axis(2));
        m_pThumbRestLogic->SetTrigger(axis(0));
        m_pThumbRestLogic->SetGrip(axis(3));
        m_pThumbRestLogic->SetOrientation(qOrientation);
        return;
    }
    if (!m_pVeyraLogic)
        return;
    const uint64_t ulClicked = MapBits(input.ulClickMask, k_veyraButtons);
    const uint64_t ulTouched = MapBits(input.ulTouchMask, k_veyraButtons);
    const uint64_t ulClick = input.ulClickMask;
    const uint64_t ulTouch = input.ulTouchMask;
    float flTrigger = 1;
    float flIndex = 1;
    if (!Bit(ulClick, 7) && !Bit(ulClick, 8)) {
        flTrigger = axis(2);
        flIndex = (flTrigger + 1) * 0.5f;
        if (!Bit(ulTouch, 7) && !Bit(ulTouch, 8) && flTrigger < 0.1f)
            flIndex = 0.5f * std::max(axis(8), axis(7));
    }
    float flMiddle = axis(4) * 0.75f;
    if (Bit(ulClick, 6))
        flMiddle = 1;
    else if (Bit(ulTouch, 6) || axis(3) >= 0.1f)
        flMiddle = axis(3) * 0.25f + 0.75f;
    m_pVeyraLogic->SetFingerCurls(flIndex, flMiddle, axis(5), axis(6));
    m_pVeyraLogic->SetGripForce(Bit(ulClick, 6) ? 1.0f : 0.0f);
    m_pVeyraLogic->SetTrigger(flTrigger);
    m_pVeyraLogic->SetTrackpad(0, 0);
    m_pVeyraLogic->SetThumbstick(axis(0), axis(1));
    // The logic's touched mask holds what is touched or pressed.
    m_pVeyraLogic->SetButtonMasks(ulTouched | ulClicked, ulClicked);
    m_pVeyraLogic->SetOrientation(qOrientation);
}

bool TRLControllerDriver::GetDriverFromHeadOffset(vr::HmdQuaternion_t& qRotation,
                                                  vr::HmdVector3_t& vTranslation) {
    const std::scoped_lock lock(m_controllerMutex);
    if (!m_bOffset)
        return false;
    qRotation = m_qOffsetRotation;
    vTranslation = m_vOffsetTranslation;
    return true;
}

void TRLControllerDriver::ProcessEvent(const vr::VREvent_t& event) {
    const CThreadWatchdogLocation location("TRLControllerDriver::ProcessEvent");
    if (event.eType != vr::VREvent_Input_HapticVibration || m_ulHapticComponent == 0 ||
        event.data.haptic.ulComponent != m_ulHapticComponent)
        return;
    const vr::HapticEventData_t& haptic = event.data.haptic;
    ++m_unHapticCounter;
    const uint32_t unNow = m_session.NowMicroseconds();
    const TRLHapticPulse_t pulse =
        TRLMakeHapticPulse(static_cast<uint8_t>(m_unHapticCounter), haptic.flDurationSeconds,
                           haptic.flFrequency, haptic.flAmplitude);
    m_session.SetHapticPulse(m_nHand, unNow, pulse);
    const auto unAge = static_cast<uint32_t>(std::max(0.0f, event.flAgeSeconds) * 1e6f);
    SendHapticRecord(haptic, unNow - unAge);
}

void TRLControllerDriver::SendHapticRecord(const vr::HapticEventData_t& haptic,
                                           uint32_t unEventTime) {
    TRLHapticRecordPayload_t payload{};
    payload.current = {
        .flFrequency = haptic.flFrequency,
        .flDuration = haptic.flDurationSeconds,
        .flAmplitude = haptic.flAmplitude,
        .unEventTime = unEventTime,
        .usCounter = static_cast<uint16_t>(g_usHapticRecordCounter + 1),
        .unHand = static_cast<uint8_t>(m_nHand),
    };
    g_usHapticRecordCounter = payload.current.usCounter;
    payload.previous = g_previousHaptic;
    g_previousHaptic = payload.current;

    TRLRecordPtr pRecord =
        TRLNewRecord(TRLRecordClass_Session, TRLRecordType_Haptic, 0, sizeof(payload));
    if (pRecord) {
        std::memcpy(pRecord->payload, &payload, sizeof(payload));
        if (m_session.QueueMessage(*pRecord))
            return;
    }
    LogInfo("[TRLController] Haptic Failed to send\n");
}
