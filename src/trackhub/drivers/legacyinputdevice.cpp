#include "trackhub/drivers/legacyinputdevice.h"

using namespace vr;

namespace {

constexpr float k_flLongestPulseMicroseconds = 4000;

std::string GetButtonName(uint32_t unButton) {
    static constexpr const char* k_rgpchNames[] = {
        "system",  "application_menu", "grip",      "dpad_left",
        "dpad_up", "dpad_right",       "dpad_down", "a",
    };
    return unButton < std::size(k_rgpchNames) ? k_rgpchNames[unButton]
                                              : "button" + std::to_string(unButton);
}

} // namespace

CLegacyInputDevice::CLegacyInputDevice(IDriverServer& server, uint32_t unDriver,
                                       IVRProperties& properties, TrackedDeviceIndex_t unDevice,
                                       ComponentPtr_t<IVRControllerComponent> pController)
    : m_input(server, unDriver), m_properties(&properties),
      m_ulContainer(m_properties.TrackedDeviceToPropertyContainer(unDevice)),
      m_pController(std::move(pController)) {
    const auto ulButtons = m_properties.Get<uint64_t>(m_ulContainer, Prop_SupportedButtons_Uint64);
    for (uint32_t unButton = 0; unButton < k_unButtonCount; ++unButton) {
        if (ulButtons & ButtonMask(EVRButtonId(unButton)))
            EnsureButtonComponents(unButton);
    }
    if (ulButtons != 0)
        m_input.CreateHapticComponent(m_ulContainer, "/output/haptic", &m_ulHaptic);
}

void CLegacyInputDevice::SetButton(EVRButtonId eButton, EContact eContact, bool bValue,
                                   double flTimeOffset) {
    if (static_cast<uint32_t>(eButton) >= k_unButtonCount)
        return;
    const LegacyButtonEntry_t button = EnsureButtonComponents(eButton);
    if (const Handle ulComponent = eContact == EContact::Click ? button.ulClick : button.ulTouch)
        m_input.UpdateBooleanComponent(ulComponent, bValue, flTimeOffset);
}

void CLegacyInputDevice::UpdateAxis(uint32_t unAxis, const VRControllerAxis_t& axis) {
    if (unAxis >= k_unControllerStateAxisCount)
        return;
    const LegacyButtonEntry_t button = EnsureButtonComponents(k_EButton_Axis0 + unAxis);
    if (button.ulValueOrX)
        m_input.UpdateScalarComponent(button.ulValueOrX, axis.x, 0);
    if (button.ulY)
        m_input.UpdateScalarComponent(button.ulY, axis.y, 0);
}

void CLegacyInputDevice::SetProximity(bool bNear) {
    const std::lock_guard lock(m_mutex);
    if (!m_ulProximity)
        m_ulProximity = CreateBoolean("/proximity");
    m_input.UpdateBooleanComponent(m_ulProximity, bNear, 0);
}

void CLegacyInputDevice::OnHapticEvent(const HapticEventData_t& haptic) {
    if (!m_pController || !m_ulHaptic || haptic.ulComponent != m_ulHaptic)
        return;
    const float flAmplitude = haptic.flAmplitude > 0 ? std::min(haptic.flAmplitude, 1.0f) : 0.0f;
    m_pController->PulseHaptics(0,
                                static_cast<uint16_t>(flAmplitude * k_flLongestPulseMicroseconds));
}

CLegacyInputDevice::LegacyButtonEntry_t
CLegacyInputDevice::EnsureButtonComponents(uint32_t unButton) {
    const std::lock_guard lock(m_mutex);
    if (!m_buttons[unButton])
        m_buttons[unButton] = CreateButtonComponents(unButton);
    return *m_buttons[unButton];
}

CLegacyInputDevice::LegacyButtonEntry_t
CLegacyInputDevice::CreateButtonComponents(uint32_t unButton) {
    if (unButton == k_EButton_ProximitySensor)
        return {.ulClick = CreateBoolean("/input/proximity_sensor")};

    const EVRControllerAxisType eAxis = GetAxisType(unButton);
    const std::string sName =
        eAxis == k_eControllerAxis_None ? GetButtonName(unButton) : TakeAxisName(eAxis);
    const std::string sPrefix = "/input/" + sName + "/";

    LegacyButtonEntry_t button{.ulClick = CreateBoolean(sPrefix + "click"),
                               .ulTouch = CreateBoolean(sPrefix + "touch")};
    if (eAxis == k_eControllerAxis_Trigger) {
        button.ulValueOrX = CreateScalar(sPrefix + "value", VRScalarUnits_NormalizedOneSided);
    } else if (eAxis != k_eControllerAxis_None) {
        button.ulValueOrX = CreateScalar(sPrefix + "x", VRScalarUnits_NormalizedTwoSided);
        button.ulY = CreateScalar(sPrefix + "y", VRScalarUnits_NormalizedTwoSided);
    }
    return button;
}

EVRControllerAxisType CLegacyInputDevice::GetAxisType(uint32_t unButton) const {
    if (unButton < k_EButton_Axis0 || unButton > k_EButton_Axis4)
        return k_eControllerAxis_None;
    const auto eProperty =
        ETrackedDeviceProperty(Prop_Axis0Type_Int32 + (unButton - k_EButton_Axis0));
    const auto nType = m_properties.Get<int32_t>(m_ulContainer, eProperty);
    return static_cast<uint32_t>(nType) < m_axisCounts.size() ? EVRControllerAxisType(nType)
                                                              : k_eControllerAxis_None;
}

/// The first axis of a type has the type's name, and later ones a number after it.
std::string CLegacyInputDevice::TakeAxisName(EVRControllerAxisType eType) {
    const std::string sName = eType == k_eControllerAxis_TrackPad   ? "trackpad"
                              : eType == k_eControllerAxis_Joystick ? "joystick"
                                                                    : "trigger";
    const uint32_t unNumber = m_axisCounts[eType]++;
    return unNumber == 0 ? sName : sName + std::to_string(unNumber);
}

CLegacyInputDevice::Handle CLegacyInputDevice::CreateBoolean(const std::string& sPath) {
    Handle ulComponent = 0;
    m_input.CreateBooleanComponent(m_ulContainer, sPath.c_str(), &ulComponent);
    return ulComponent;
}

CLegacyInputDevice::Handle CLegacyInputDevice::CreateScalar(const std::string& sPath,
                                                            EVRScalarUnits eUnits) {
    Handle ulComponent = 0;
    m_input.CreateScalarComponent(m_ulContainer, sPath.c_str(), &ulComponent, VRScalarType_Absolute,
                                  eUnits);
    return ulComponent;
}
