/*
 * Picks the device that a newly appeared controller returns to, or a serial for a new one, by
 * searching the caller's list of slots.
 */
#include "drivers/kontra/gamepadslots.h"

#include <algorithm>

std::optional<size_t> FindRevivedSlot(std::span<const GamepadSlot_t> slots, std::string_view svGuid,
                                      int nDeviceIndex) {
    std::optional<size_t> found;
    for (size_t unSlot = 0; unSlot < slots.size(); ++unSlot) {
        const GamepadSlot_t& slot = slots[unSlot];
        if (slot.bAttached || slot.sGuid != svGuid)
            continue;
        if (slot.nDeviceIndex == nDeviceIndex)
            return unSlot;
        // The first match is only a fallback: with unplugged slots 0 and 1 last at indexes 3 and
        // 5, index 5 gives slot 1 and index 7 gives slot 0.
        if (!found)
            found = unSlot;
    }
    return found;
}

std::string MakeGamepadSerial(std::span<const GamepadSlot_t> slots, std::string_view svGuid) {
    const auto IsTaken = [&](const std::string& sSerial) {
        return std::ranges::any_of(
            slots, [&](const GamepadSlot_t& slot) { return slot.sSerial == sSerial; });
    };
    std::string sSerial(svGuid);
    // Unplugged devices keep their serials taken too. With "g" and "g_3" in use, the result is
    // "g_2".
    for (int nNumber = 2; IsTaken(sSerial); ++nNumber)
        sSerial = std::string(svGuid) + "_" + std::to_string(nNumber);
    return sSerial;
}
