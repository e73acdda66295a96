/*
 * Presents one SDL game controller to the server as an untracked device with buttons, axes, icons
 * and vibration. Activate creates the input components and fills two maps from SDL numbers to
 * component handles, which UpdateButton and UpdateAxis use to forward values. Close and Reopen
 * exchange the SDL handles underneath while the maps stay, so a controller that is plugged in
 * again feeds the same components. The device index and the connection flag are atomics outside
 * m_mutex, and TakeConnectionChange combines them to report changes only while the device is
 * active.
 */
#include "drivers/kontra/gamepaddevicedriver.h"

#include "drivers/kontra/gamepadinputs.h"

#include <algorithm>
#include <utility>

using namespace vr;

namespace {

/// The properties that every game controller has besides its model.
struct GamepadStringProperty_t {
    ETrackedDeviceProperty eProperty;
    const char* pchValue;
};

constexpr GamepadStringProperty_t k_gamepadIcons[] = {
    {Prop_NamedIconPathDeviceOff_String, "{kontra}/icons/gamepad_status_off.png"},
    {Prop_NamedIconPathDeviceSearching_String, "{kontra}/icons/gamepad_status_searching.gif"},
    {Prop_NamedIconPathDeviceSearchingAlert_String,
     "{kontra}/icons/gamepad_status_searching_alert.gif"},
    {Prop_NamedIconPathDeviceReady_String, "{kontra}/icons/gamepad_status_ready.png"},
    {Prop_NamedIconPathDeviceReadyAlert_String, "{kontra}/icons/gamepad_status_ready_alert.png"},
    {Prop_NamedIconPathDeviceNotReady_String, "{kontra}/icons/gamepad_status_error.png"},
    {Prop_NamedIconPathDeviceStandby_String, "{kontra}/icons/gamepad_status_standby.png"},
    {Prop_NamedIconPathDeviceAlertLow_String, "{kontra}/icons/gamepad_status_ready_low.png"},
};

constexpr char k_pchInputProfile[] = "{kontra}/input/gamepad_profile.json";

/// SDL's rumble strength for an amplitude of 0 to 1.
uint16_t RumbleStrength(float flAmplitude) {
    // An amplitude of 1 gives 65535 and 0.5 gives 32767, as the fraction is cut off. The clamp
    // keeps the product within uint16_t's range.
    return uint16_t(std::clamp(flAmplitude, 0.0f, 1.0f) * 65535.0f);
}

} // namespace

// SDL may have no name for a controller and return null, from which no std::string can be built,
// so the model name is then empty. The device takes over pController, which Close later closes.
// Rumble is left to Activate.
CGamepadDeviceDriver::CGamepadDeviceDriver(DriverServices_t& services,
                                           SDL_GameController* pController, GamepadSlot_t slot)
    : m_services(services),
      m_sModelName(SDL_GameControllerName(pController) ? SDL_GameControllerName(pController) : ""),
      m_slot(std::move(slot)), m_pController(pController) {
    m_slot.bAttached = true;
}

EVRInitError CGamepadDeviceDriver::Activate(TrackedDeviceIndex_t unDevice) {
    m_ulContainer = m_services.pProperties->DeviceIndexToPropertyContainer(unDevice);
    const CPropertyAccessor& properties = m_services.properties;
    properties.SetStringProperty(m_ulContainer, Prop_ModelNumber_String, m_sModelName);
    for (const auto& [eProperty, pchValue] : k_gamepadIcons)
        properties.SetStringProperty(m_ulContainer, eProperty, pchValue);
    properties.SetBoolProperty(m_ulContainer, Prop_NeverTracked_Bool, true);
    properties.SetInt32Property(m_ulContainer, Prop_ControllerRoleHint_Int32,
                                TrackedControllerRole_OptOut);
    properties.SetStringProperty(m_ulContainer, Prop_InputProfilePath_String, k_pchInputProfile);

    // Filled locally and moved into the members under the lock afterwards, so that m_mutex is not
    // held during the server's calls. A component that could not be created stays out of the map,
    // and updates for its number are then dropped.
    std::map<int, VRInputComponentHandle_t> booleans;
    std::map<int, ScalarComponent_t> scalars;
    for (const GamepadInput_t& input : k_gamepadInputs) {
        VRInputComponentHandle_t ulHandle = k_ulInvalidInputComponentHandle;
        if (input.eKind == GamepadInput_t::Boolean) {
            if (m_services.pInput->CreateBooleanComponent(m_ulContainer, input.pchPath,
                                                          &ulHandle) == VRInputError_None)
                booleans[input.nSdlNumber] = ulHandle;
        } else if (m_services.pInput->CreateScalarComponent(
                       m_ulContainer, input.pchPath, &ulHandle, VRScalarType_Absolute,
                       VRScalarUnits_NormalizedTwoSided) == VRInputError_None) {
            scalars[input.nSdlNumber] = {ulHandle, false};
        }
    }

    bool bRumble = false;
    {
        const std::scoped_lock lock(m_mutex);
        m_booleanComponents = std::move(booleans);
        m_scalarComponents = std::move(scalars);
        // Reopen may have opened rumble before the device was activated, and it is not opened a
        // second time then. A device activated while unplugged has no controller here and gets no
        // haptic component from this call.
        if (m_pController && !HasRumble())
            OpenRumble();
        // Copied out, because the haptic component is created by a server call after the lock is
        // released.
        bRumble = HasRumble();
    }
    VRInputComponentHandle_t ulHaptic = k_ulInvalidInputComponentHandle;
    if (bRumble && m_services.pInput->CreateHapticComponent(m_ulContainer, k_pchGamepadHapticPath,
                                                            &ulHaptic) == VRInputError_None) {
        // Locked again because PlayVibration compares this handle on another thread.
        const std::scoped_lock lock(m_mutex);
        m_ulHapticComponent = ulHaptic;
    }
    // Last, so that the controller thread reports the connection once there is something to see.
    m_unDevice = unDevice;
    return VRInitError_None;
}

void CGamepadDeviceDriver::DebugRequest(const char*, char* pchResponseBuffer,
                                        uint32_t unResponseBufferSize) {
    // Each request is answered with an empty string; a buffer of size 0 has no room even for the
    // terminator.
    if (pchResponseBuffer && unResponseBufferSize != 0)
        pchResponseBuffer[0] = '\0';
}

DriverPose_t CGamepadDeviceDriver::GetPose() {
    DriverPose_t pose = {};
    // A zeroed quaternion is not a rotation, so each w is set to 1 for the identity.
    pose.qWorldFromDriverRotation.w = 1;
    pose.qDriverFromHeadRotation.w = 1;
    pose.qRotation.w = 1;
    pose.eResult = TrackingResult_Running_OK;
    pose.bPoseValid = false;
    // Held across the SDL call, so that Close on another thread cannot close the controller in the
    // middle of it.
    const std::scoped_lock lock(m_mutex);
    pose.bConnected = m_pController && SDL_GameControllerGetAttached(m_pController);
    return pose;
}

// Close must have run first, since the old controller pointer is overwritten here without being
// closed.
void CGamepadDeviceDriver::Reopen(SDL_GameController* pController, int nDeviceIndex) {
    {
        const std::scoped_lock lock(m_mutex);
        m_pController = pController;
        m_slot.nDeviceIndex = nDeviceIndex;
        m_slot.bAttached = true;
        OpenRumble();
    }
    // Set after the new state is in place, so whoever takes the change finds the controller and
    // slot already updated.
    m_bConnectionChanged = true;
}

void CGamepadDeviceDriver::Close() {
    {
        const std::scoped_lock lock(m_mutex);
        // The haptic device was opened from this controller's joystick, so it is closed before the
        // controller.
        CloseRumble();
        if (m_pController)
            SDL_GameControllerClose(std::exchange(m_pController, nullptr));
        m_slot.bAttached = false;
    }
    m_bConnectionChanged = true;
}

// The handle is copied under the lock and used after it, which keeps the server call outside.
// Presses that arrive before Activate has filled the map are dropped.
void CGamepadDeviceDriver::UpdateButton(int nButton, bool bDown) {
    VRInputComponentHandle_t ulHandle = k_ulInvalidInputComponentHandle;
    {
        const std::scoped_lock lock(m_mutex);
        const auto it = m_booleanComponents.find(nButton);
        if (it == m_booleanComponents.end())
            return;
        ulHandle = it->second;
    }
    m_services.pInput->UpdateBooleanComponent(ulHandle, bDown, 0);
}

void CGamepadDeviceDriver::UpdateAxis(int nAxis, int16_t sValue) {
    VRInputComponentHandle_t ulHandle = k_ulInvalidInputComponentHandle;
    {
        const std::scoped_lock lock(m_mutex);
        const auto it = m_scalarComponents.find(nAxis);
        if (it == m_scalarComponents.end())
            return;
        ulHandle = it->second.ulHandle;
    }
    // A raw value of -32767 gives 1 on axis 1, where up is positive, but -1 on axis 0.
    m_services.pInput->UpdateScalarComponent(ulHandle, MapGamepadAxisValue(nAxis, sValue), 0);
}

bool CGamepadDeviceDriver::TakeConnectionChange() {
    // The order of the tests matters: before activation the exchange is not reached, so the flag
    // stays set for the first call after it. Two changes between calls are reported as one.
    return m_unDevice != k_unTrackedDeviceIndexInvalid && m_bConnectionChanged.exchange(false);
}

SDL_JoystickID CGamepadDeviceDriver::GetInstanceId() const {
    const std::scoped_lock lock(m_mutex);
    return m_pController ? SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(m_pController))
                         : -1;
}

GamepadSlot_t CGamepadDeviceDriver::GetSlot() const {
    const std::scoped_lock lock(m_mutex);
    return m_slot;
}

// True means that the event was meant for this device, even if nothing could rumble because the
// controller is unplugged.
bool CGamepadDeviceDriver::PlayVibration(const HapticEventData_t& haptic) {
    const std::scoped_lock lock(m_mutex);
    // Without the first test, an event with an invalid handle would match a device that has no
    // haptic component.
    if (m_ulHapticComponent == k_ulInvalidInputComponentHandle ||
        haptic.ulComponent != m_ulHapticComponent)
        return false;
    // 0.25 seconds gives 250; a negative duration becomes 0, since a negative float may have no
    // unsigned value to convert to.
    const auto unMilliseconds = uint32_t(std::max(0.0f, haptic.flDurationSeconds) * 1000.0f);
    const float flStrength = std::clamp(haptic.flAmplitude, 0.0f, 1.0f);
    if (m_pHaptic) {
        // Ends a vibration that is still running, so the new one replaces it with its own strength
        // and length.
        SDL_HapticRumbleStop(m_pHaptic);
        SDL_HapticRumblePlay(m_pHaptic, flStrength, unMilliseconds);
    } else if (m_bControllerRumble && m_pController) {
        const uint16_t usStrength = RumbleStrength(flStrength);
        // The event has one amplitude, so both motors get the same strength.
        SDL_GameControllerRumble(m_pController, usStrength, usStrength, unMilliseconds);
    }
    return true;
}

// Closes what was open first, so no haptic handle is lost. SDL's haptic device is preferred; one
// that cannot do simple rumble is closed and set to null, which leaves the controller's own rumble
// as the second choice. At most one of the two is in use.
void CGamepadDeviceDriver::OpenRumble() {
    CloseRumble();
    SDL_Joystick* const pJoystick = SDL_GameControllerGetJoystick(m_pController);
    m_pHaptic = pJoystick ? SDL_HapticOpenFromJoystick(pJoystick) : nullptr;
    if (m_pHaptic &&
        (!SDL_HapticRumbleSupported(m_pHaptic) || SDL_HapticRumbleInit(m_pHaptic) != 0)) {
        SDL_HapticClose(std::exchange(m_pHaptic, nullptr));
    }
    // Controllers that rumble through their own protocol have no haptic device in SDL.
    m_bControllerRumble = !m_pHaptic && SDL_GameControllerHasRumble(m_pController);
}

// Can be called repeatedly, as the exchange leaves m_pHaptic null; HasRumble is false afterwards.
void CGamepadDeviceDriver::CloseRumble() {
    if (m_pHaptic)
        SDL_HapticClose(std::exchange(m_pHaptic, nullptr));
    m_bControllerRumble = false;
}
