/*
 * Estimates poses that a controller model lacks from the components it has.
 * AddSynthesizedComponents deals with the system button first, then guesses the side of the hand
 * once and passes that sign to AddPinch and AddPoke, which append to info.components. Components
 * that are already there stay unchanged. The helpers look up grip and aim anew each time, because
 * a push_back may move the components that earlier pointers refer to.
 */
#include "vrcommon/rendermodels/synthesizedcomponents.h"

#include "vrcommon/math/vector.h"
#include "vrcore/strings.h"

namespace {

/// A finger points this far below the aim, in radians.
constexpr float k_flFingerPitch = -0.35f;

const ComponentInfo_t* FindGrip(const ModelInfo_t& info) {
    return info.FindFirstComponent({"openxr_grip", "grip", "handgrip"});
}

const ComponentInfo_t* FindAim(const ModelInfo_t& info) {
    return info.FindFirstComponent({"openxr_aim", "tip", "aim"});
}

// Gives the system button the pose of the stick. Nothing is added if the model has no stick or
// already has a component for the system source.
void AddSystemOverride(ModelInfo_t& info, const vr::CPathAccessor& paths) {
    const vr::PathHandle_t ulSystem = paths.ToHandle("/input/system");
    const ComponentInfo_t* pStick = info.FindComponentBySource(paths.ToHandle("/input/joystick"));
    if (pStick && !info.FindComponentBySource(ulSystem)) {
        info.components.push_back({.sName = "thumbstick_system_override",
                                   .ulComponentPath = ulSystem,
                                   .localOrigin = pStick->localOrigin,
                                   .localRadians = pStick->localRadians});
    }
}

/// The sign of x on the side that the hand is on, or 0.
float GuessOutwardSign(const ModelInfo_t& info) {
    // Grip comes before aim, and the first x that is not 0 decides. A grip at x = 0.01 gives -1,
    // whatever the aim says.
    for (const ComponentInfo_t* pComponent : {FindGrip(info), FindAim(info)}) {
        if (pComponent && pComponent->localOrigin.v[0] != 0)
            return pComponent->localOrigin.v[0] > 0 ? -1 : 1;
    }
    LogInfo("RendermodelManager: Both grip and aim are at 0, couldn't guess which direction is "
            "outwards for poke/pinch creation.\n");
    return 0;
}

void AddPinch(ModelInfo_t& info, float flOutward) {
    const ComponentInfo_t *pGrip = FindGrip(info), *pAim = FindAim(info);
    if (!pGrip || !pAim) {
        LogWithLevel(LogLevel_Error, "RendermodelManager: Failed to create openxr_pinch because no "
                                     "'openxr_grip', 'grip', or 'handgrip' pose was found.\n");
        return;
    }
    const vr::HmdVector3_t toAim = pAim->localOrigin - pGrip->localOrigin;
    const auto side = Vector_Normalize(vr::HmdVector3_t{{-toAim.v[2], 0, toAim.v[0]}});
    // Goes half way from grip to aim, then sideways by a fifth of their distance. With toAim = (0,
    // 0, -0.1), side is (1, 0, 0) and a flOutward of 1 gives (-0.02, 0, -0.05). A flOutward of 0
    // leaves the point on the line between the two.
    const vr::HmdVector3_t offset = toAim * 0.5f - side * (Vector_Length(toAim) * 0.2f * flOutward);
    // The yaw turns -z towards the offset, so the pinch points away from the grip. For an offset
    // of (-0.02, 0, -0.05) it is atan2(0.02, 0.05), about 0.38 radians.
    info.components.push_back(
        {.sName = "openxr_pinch",
         .localOrigin = pGrip->localOrigin + offset,
         .localRadians = {{pAim->localRadians.v[0] + k_flFingerPitch,
                           std::atan2(-offset.v[0], -offset.v[2]), pAim->localRadians.v[2]}}});
}

void AddPoke(ModelInfo_t& info, float flOutward) {
    const ComponentInfo_t* pAim = FindAim(info);
    if (!pAim) {
        LogWithLevel(LogLevel_Error, "RendermodelManager: Failed to create openxr_poke because no "
                                     "'openxr_aim', 'tip', or 'aim' pose was found.\n");
        return;
    }
    // The shift runs along the model's axes, not along those of the aim. With a flOutward of 0 the
    // poke stays centred under the aim.
    info.components.push_back(
        {.sName = "openxr_poke",
         .localOrigin = pAim->localOrigin + vr::HmdVector3_t{{flOutward * 0.03f, -0.1f, -0.008f}},
         .localRadians = pAim->localRadians + vr::HmdVector3_t{{k_flFingerPitch, 0, 0}}});
}

} // namespace

void AddSynthesizedComponents(ModelInfo_t& info, const std::string& sJsonPath,
                              const vr::CPathAccessor& paths) {
    if (StringContainsIgnoreCase(sJsonPath, "Microsoft/Windows/Tandril/controller"))
        AddSystemOverride(info, paths);
    const float flOutward = GuessOutwardSign(info);
    if (!info.FindComponentByName("openxr_pinch"))
        AddPinch(info, flOutward);
    if (!info.FindComponentByName("openxr_poke"))
        AddPoke(info, flOutward);
}
