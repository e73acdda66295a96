#pragma once

#include "vrcommon/chaperone/chaperoneuniverse.h"

#include <optional>
#include <string>

/// What the headset says about the room that it is in.
struct DriverPlayArea_t {
    uint64_t ulUniverseId = 0;

    /// A play-area document, and the file of one. Both are empty while the user's settings refuse
    /// a driver's play area.
    std::string sJson;
    std::string sPath;

    /// From the headset's properties, through the interface context. Nothing while a write that
    /// has not ended hides them: a failed read is no news of the room.
    static std::optional<DriverPlayArea_t> Query();

    /// The driver's own universe of that id, marked with its checksum; nothing when it has none.
    std::optional<CChaperoneUniverse> LoadUniverse(uint64_t ulId) const;

    bool operator==(const DriverPlayArea_t&) const = default;
};
