/*
 * Adds to the simulated device what makes it a hand controller: its inputs, battery, display and
 * firmware properties, and a skeleton bent from the button values. The base class drives it
 * through hooks, with OnActivate writing the properties and creating the skeleton, OnSample
 * checking the firmware now and then, and OnInputsReported posing the fingers after the inputs
 * went out. These hooks run under the device's lock, while the command handlers run without it.
 * The skeleton handle is the switch between them: as long as it is 0, no hand is sent.
 */
#include "driver_null/simulatedcontroller.h"

#include "driver_null/handpose.h"
#include "simdevices/simdevice.h"
#include "vrcommon/animation/animresourcemanager.h"
#include "vrcommon/math/matrix34.h"
#include "vrcommon/math/quaternion.h"
#include "vrcommon/sharedstate/inputvalue.h"

#include <algorithm>

using namespace vr;

namespace {

using enum EComponentKind;

// OnInputsReported reads the grip and trigger values and the thumb's touch components by these
// paths, so a path renamed here must change there too.
constexpr ComponentSpec_t k_components[] = {
    {"/input/trigger/value", Pull},      {"/input/trigger/click", Switch},
    {"/input/trigger/touch", Switch},    {"/input/grip/value", Pull},
    {"/input/grip/click", Switch},       {"/input/grip/touch", Switch},
    {"/input/thumbstick/x", Axis},       {"/input/thumbstick/y", Axis},
    {"/input/thumbstick/click", Switch}, {"/input/thumbstick/touch", Switch},
    {"/input/a/click", Switch},          {"/input/a/touch", Switch},
    {"/input/b/click", Switch},          {"/input/b/touch", Switch},
    {"/input/system/click", Switch},
};

/// What the controller runs of a component: what was last written to it over its cable, which the
/// simulated USB device keeps, else what it came with. Read from the device's file.
uint64_t RunningVersion(const char* pchSerial, const char* pchComponent, uint64_t ulShipped) {
    // Without a USB device of this serial nothing was ever written, and the shipped version
    // stands. The same goes for a component that the device's file does not list.
    const std::optional<simdevices::SimDevice_t> usb = simdevices::LoadDevice(pchSerial);
    if (!usb)
        return ulShipped;
    const auto written = usb->versions.find(pchComponent);
    return written != usb->versions.end() ? written->second : ulShipped;
}

// Also called later just for the serial, since the base class keeps its own copy of the model
// private. The strings are literals and the components a constant table, so the pointers in the
// result stay valid.
DeviceModel_t GetModel(bool bRightHand) {
    return {.eClass = TrackedDeviceClass_Controller,
            .pchSerial = bRightHand ? "NULL-RIGHT" : "NULL-LEFT",
            .pchModelNumber = "Simulated Controller",
            .pchRenderModel = bRightHand ? "lumetra_controller_right" : "lumetra_controller_left",
            .pchControllerType = "lumetra_controller",
            .vRestPosition = {{bRightHand ? 0.2 : -0.2, 1.4, -0.5}},
            .components = k_components,
            .bHaptics = true};
}

/// The small display on top of the controller, 6 cm behind its tip, turned 45 degrees up from
/// the controller's length so that it faces the eyes of the one who holds it. Metres, in the
/// controller's own frame.
constexpr HmdMatrix34_t k_xfStatusDisplay{
    {{1, 0, 0, 0}, {0, 0.70710678f, 0.70710678f, 0.02f}, {0, -0.70710678f, 0.70710678f, 0.06f}}};

// Sets one bit for each button ID: IDs 0 and 2 give 1 + 4 = 5. The shifted 1 has 64 bits, because
// shifting an int by 32 or more is undefined.
constexpr uint64_t GetButtonMask(std::initializer_list<EVRButtonId> buttons) {
    uint64_t ulMask = 0;
    for (const EVRButtonId eButton : buttons)
        ulMask |= uint64_t{1} << eButton;
    return ulMask;
}

} // namespace

CSimulatedController::CSimulatedController(const DriverServices_t& services, bool bRightHand,
                                           CAnimResourceManager* pAnimations,
                                           ControllerFirmware_t firmware)
    : CSimulatedDevice(services, GetModel(bRightHand)), m_bRightHand(bRightHand),
      m_firmware(firmware), m_pAnimations(pAnimations) {
    // What this command and the three after it set lasts until the next activation, which writes
    // the starting values again.
    m_commands.Add("battery", "FRACTION", [this](CArguments& arguments) {
        const auto flCharge = static_cast<float>(arguments.TakeNumber(0, 1));
        arguments.ExpectEnd();
        SetProperty(Prop_DeviceBatteryPercentage_Float, flCharge);
        return "";
    });
    // A cable plugged in, as the controller's own radio reports it.
    m_commands.Add("wireless", "on|off", [this](CArguments& arguments) {
        const bool bWireless = arguments.TakeSwitch();
        arguments.ExpectEnd();
        SetProperty(Prop_DeviceIsWireless_Bool, bWireless);
        return "";
    });
    // Off stands for a controller without a status display, whose property is not there at all.
    m_commands.Add("status_display", "on|off", [this](CArguments& arguments) {
        const bool bDisplay = arguments.TakeSwitch();
        arguments.ExpectEnd();
        if (bDisplay)
            SetProperty(Prop_StatusDisplayTransform_Matrix34, k_xfStatusDisplay);
        else
            m_services.properties.Erase(m_ulContainer, Prop_StatusDisplayTransform_Matrix34);
        return "";
    });
    // Stands in for another kind of controller, as far as the programs that read the type go.
    m_commands.Add("controller_type", "TYPE", [this](CArguments& arguments) {
        const std::string sType = arguments.TakeWord();
        arguments.ExpectEnd();
        // Only the type string changes; the input profile path and the components stay those of
        // the model.
        SetProperty(Prop_ControllerType_String, sType);
        return "";
    });
}

// The stored pose of a component is its place in the device's frame, so its inverse takes the
// wanted pose back to the device. With no rotation, a component 0.1 m ahead of the device that
// shall be at z = -1 puts the device at z = -0.9. If the path has no pose, the device itself goes
// to the given place.
void CSimulatedController::PlaceComponent(const char* pchPath,
                                          const HmdMatrix34_t& rawFromComponent) {
    const CPathAccessor paths(GetDriverInterface<IVRPaths>(*m_services.pContext, IVRPaths_Version));
    const std::optional<InputValue_t> offset = paths.TryGet<InputValue_t>(m_ulContainer, pchPath);
    const HmdMatrix34_t rawFromDevice =
        offset ? rawFromComponent * Matrix34_InvertRigid(offset->pose) : rawFromComponent;
    // Place takes the device's lock, so this method must not be called with the lock held, as from
    // one of the hooks.
    Place(Vector_ToDouble(Matrix34_GetTranslation(rawFromDevice)),
          Quaternion_FromMatrix34(rawFromDevice));
}

void CSimulatedController::OnActivate() {
    SetProperty<int32_t>(Prop_ControllerRoleHint_Int32, m_bRightHand
                                                            ? TrackedControllerRole_RightHand
                                                            : TrackedControllerRole_LeftHand);
    SetProperty(Prop_DeviceIsWireless_Bool, true);
    SetProperty(Prop_DeviceProvidesBatteryStatus_Bool, true);
    SetProperty(Prop_DeviceBatteryPercentage_Float, 1.0f);
    SetProperty(Prop_StatusDisplayTransform_Matrix34, k_xfStatusDisplay);
    SetStatusIcons(m_bRightHand ? "right_controller" : "left_controller");
    SetProperty<int32_t>(Prop_Axis0Type_Int32, k_eControllerAxis_Joystick);
    SetProperty<int32_t>(Prop_Axis1Type_Int32, k_eControllerAxis_Trigger);
    SetProperty<int32_t>(Prop_Axis2Type_Int32, k_eControllerAxis_Trigger);
    SetProperty(Prop_SupportedButtons_Uint64,
                GetButtonMask({k_EButton_System, k_EButton_ApplicationMenu, k_EButton_Grip,
                               k_EButton_A, k_EButton_Axis0, k_EButton_Axis1, k_EButton_Axis2}));
    if (m_firmware.ulVersion != 0) {
        // The update tool finds the controller on USB by the serial that it reports there.
        SetProperty(Prop_HardwareRevision_Uint64, k_ulHardwareRevision);
        SetProperty(Prop_Firmware_ProgrammingTarget_String,
                    std::string(GetModel(m_bRightHand).pchSerial));
        // Forgets what an earlier activation reported. Otherwise unchanged versions would make
        // ReportFirmware return early, and the properties would not be written for this
        // activation.
        m_reported = {};
        ReportFirmware();
        // Updated by the status app's wizard, not on a web page of the maker's.
        SetProperty(Prop_Firmware_ManualUpdate_Bool, false);
    }
    // Comes before the base class reports the inputs at the end of Activate, so a new skeleton
    // gets its first pose in the same activation.
    if (m_pAnimations)
        CreateSkeleton();
}

void CSimulatedController::OnSample() {
    // Keeps the reading of the device's file to one sample in 90. A controller without firmware
    // leaves at the first test and does not count at all.
    if (m_firmware.ulVersion == 0 || ++m_unSamplesSinceFirmwareCheck < k_unSamplesPerFirmwareCheck)
        return;
    m_unSamplesSinceFirmwareCheck = 0;
    ReportFirmware();
}

// Both parts come with the same version, and each is replaced by what the USB device holds for it.
// The properties are written only when one of the two differs from the last report.
void CSimulatedController::ReportFirmware() {
    const char* pchSerial = GetModel(m_bRightHand).pchSerial;
    const ReportedFirmware_t running{
        .ulMain = RunningVersion(pchSerial, "VRC", m_firmware.ulVersion),
        .ulRadio = RunningVersion(pchSerial, "Radio", m_firmware.ulVersion)};
    if (running.ulMain == m_reported.ulMain && running.ulRadio == m_reported.ulRadio)
        return;
    m_reported = running;
    SetProperty(Prop_VRCVersion_Uint64, running.ulMain);
    SetProperty(Prop_RadioVersion_Uint64, running.ulRadio);
    // Only the main firmware decides. Running 5 with 7 offered gives true, and after 7 is written
    // the next check gives false. An offered version of 0 never counts as an update.
    SetProperty(Prop_Firmware_UpdateAvailable_Bool, running.ulMain < m_firmware.ulOfferedVersion);
}

void CSimulatedController::CreateSkeleton() {
    m_openHand = m_pAnimations->GetHandPose(m_bRightHand, HandPoseFrame_Open);
    m_gripLimit = m_pAnimations->GetHandPose(m_bRightHand, HandPoseFrame_GripLimit);
    m_fist = m_pAnimations->GetHandPose(m_bRightHand, HandPoseFrame_Fist);
    // The skeleton is created with exactly HandBone_Count bones, so a hand of another size cannot
    // be used. Returning here on a first activation leaves the handle at 0.
    if (m_openHand.size() != HandBone_Count) {
        m_services.pLog->Log("The hand poses are missing, so the controller has no skeleton\n");
        return;
    }
    m_services.pInput->CreateSkeletonComponent(
        m_ulContainer, m_bRightHand ? "/input/skeleton/right" : "/input/skeleton/left",
        FindDefaultSkeletonForHand(m_bRightHand).pchPath, "/pose/raw",
        SkeletalTrackingLevel_Estimated, m_gripLimit.data(), HandBone_Count, &m_ulSkeleton);
}

// Guesses the fingers from the buttons: the trigger bends the index finger, and the grip the other
// three. It runs after each report, so the hand follows the same values that the server just got.
void CSimulatedController::OnInputsReported() {
    if (!m_ulSkeleton)
        return;
    const float flGrip = m_inputs.Get("/input/grip/value");
    const float flTrigger = m_inputs.Get("/input/trigger/value");
    // The thumb closes with the hand only as far as both grip and trigger are pulled, or bends to
    // a control that it touches. Grip 0.8 and trigger 0.5 with no touch give 0.5, while a touch
    // value of 1 gives 1.
    const float flThumb =
        std::max({std::min(flGrip, flTrigger), m_inputs.Get("/input/thumbstick/touch"),
                  m_inputs.Get("/input/a/touch"), m_inputs.Get("/input/b/touch")});
    const FingerCurls_t curls{flThumb, flTrigger, flGrip, flGrip, flGrip};

    // The same curls are sent twice with different end poses: here the fingers stop at the
    // controller's body, and below they close to a fist. The temporary bones live until the call
    // returns.
    m_services.pInput->UpdateSkeletonComponent(m_ulSkeleton, SkeletalMotionRange_WithController,
                                               CurlHand(m_openHand, m_gripLimit, curls).data(),
                                               HandBone_Count);
    m_services.pInput->UpdateSkeletonComponent(m_ulSkeleton, SkeletalMotionRange_WithoutController,
                                               CurlHand(m_openHand, m_fist, curls).data(),
                                               HandBone_Count);
}
