#pragma once

#include "drivers/halden/oculusstate.h"

#include "tandril/inputtypes.h"

#include <array>
#include <string>

namespace vr {
class IVRDriverInput;
}

/// The maker's small remote, which has no device of its own: its d-pad and back button are
/// inputs of the headset. Its buttons are sent on every headset frame while it is connected.
class COculusRemote {
public:
    COculusRemote(COculusState& state, vr::IVRDriverInput* pInput);

    /// Creates the remote's components in the headset's container.
    void SetupInputComponents(vr::PropertyContainerHandle_t ulHeadsetContainer);
    bool HasComponents() const { return m_bHasComponents; }
    /// While the session is ready. The serial number is the headset's.
    void Update(const std::string& sHeadsetSerial);

private:
    struct Button_t {
        const char* pchPath;
        uint32_t unButton; ///< EOvrButton
    };
    static const std::array<Button_t, 6> k_rgButtons;

    COculusState& m_state;
    vr::IVRDriverInput* m_pInput;
    bool m_bHasComponents = false;
    bool m_bConnected = false;
    std::array<vr::VRInputComponentHandle_t, 6> m_rgulButtons{};
};
