#pragma once

#include "tandril/propertyaccessor.h"
#include "trackhub/drivers/vrdriverinput.h"
#include "vrcommon/drivers/adapters/componentadapters.h"

#include <array>
#include <mutex>

/// The input components of one device that reports buttons and axes by number. Those of a button
/// that the device has not declared are made on its first report. For any thread.
class CLegacyInputDevice {
public:
    enum class EContact { Click, Touch };

    CLegacyInputDevice(IDriverServer& server, uint32_t unDriver, vr::IVRProperties& properties,
                       vr::TrackedDeviceIndex_t unDevice,
                       ComponentPtr_t<vr::IVRControllerComponent> pController);

    void SetButton(vr::EVRButtonId eButton, EContact eContact, bool bValue, double flTimeOffset);
    void UpdateAxis(uint32_t unAxis, const vr::VRControllerAxis_t& axis);
    void SetProximity(bool bNear);
    void OnHapticEvent(const vr::HapticEventData_t& haptic);

private:
    using Handle = vr::VRInputComponentHandle_t;

    /// A handle is 0 where the button has no such component.
    struct LegacyButtonEntry_t {
        Handle ulClick = 0;
        Handle ulTouch = 0;
        Handle ulValueOrX = 0;
        Handle ulY = 0;
    };
    static constexpr uint32_t k_unButtonCount = 64;

    LegacyButtonEntry_t EnsureButtonComponents(uint32_t unButton);
    LegacyButtonEntry_t CreateButtonComponents(uint32_t unButton);
    vr::EVRControllerAxisType GetAxisType(uint32_t unButton) const;
    std::string TakeAxisName(vr::EVRControllerAxisType eType);
    Handle CreateBoolean(const std::string& sPath);
    Handle CreateScalar(const std::string& sPath, vr::EVRScalarUnits eUnits);

    CVRDriverInputLatest m_input;
    vr::CPropertyAccessor m_properties;
    vr::PropertyContainerHandle_t m_ulContainer;
    ComponentPtr_t<vr::IVRControllerComponent> m_pController;
    Handle m_ulHaptic = 0;

    std::mutex m_mutex;
    std::array<std::optional<LegacyButtonEntry_t>, k_unButtonCount> m_buttons;
    std::array<uint32_t, vr::k_eControllerAxis_Trigger + 1> m_axisCounts{}; ///< By type.
    Handle m_ulProximity = 0;
};
