#pragma once

#include "tandril/geometry.h"

#include <cstdint>

namespace vr {

/// For drivers that recognise rooms. A universe is the raw tracking space of one room, and the
/// headset's `Prop_CurrentUniverseId_Uint64` names the one in use.
class IVRChaperoneServerDriver {
public:
    /// Switches to a new universe without a play area, in place of any other of that id.
    virtual bool CreateUniverse(uint64_t ulUniverseId) = 0;
    /// Switches to a stored universe; false when there is none of that id.
    virtual bool RestoreUniverse(uint64_t ulUniverseId) = 0;
    /// Keeps the play area where it is in the room after the raw space has been relocalised.
    virtual bool TransformUniverse(uint64_t ulUniverseId, const HmdMatrix34_t& oldFromNewRaw) = 0;
    virtual bool DeleteUniverse(uint64_t ulUniverseId) = 0;

    virtual ~IVRChaperoneServerDriver() = default;
};

inline constexpr char IVRChaperoneServerDriver_Version[] = "IVRChaperoneServerDriver_XXX";

} // namespace vr
