#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

/// What the driver knows of one of its devices when a controller appears and must be placed.
struct GamepadSlot_t {
    /// SDL's text form of the joystick GUID. Controllers of one model share it.
    std::string sGuid;
    /// The device's serial with the server: the GUID, with "_2", "_3" ... for more of one model.
    std::string sSerial;
    /// SDL's device index when the controller was last opened. SDL renumbers as others go.
    int nDeviceIndex = -1;
    bool bAttached = false;
};

/// The unplugged device that a controller of that GUID, appearing at that SDL device index, comes
/// back as: one of the same GUID, the one last opened at that index first. A device that is still
/// attached is never taken over. Nothing when the controller needs a device of its own.
std::optional<size_t> FindRevivedSlot(std::span<const GamepadSlot_t> slots, std::string_view svGuid,
                                      int nDeviceIndex);

/// The serial for a new device of that GUID: the GUID itself while no device has it, else the
/// GUID with the first of "_2", "_3" ... that no device has.
std::string MakeGamepadSerial(std::span<const GamepadSlot_t> slots, std::string_view svGuid);
