/*
 * Carries a play area between CChaperoneUniverse objects and the live values in the root path
 * container. Reading tolerates missing values, while writing fills most gaps with defaults.
 * Writing and clearing both end with a broadcast, so that processes drop what they derived from
 * the old values.
 */
#include "vrcommon/chaperone/chaperonepaths.h"

#include "tandril/internal/scenemixersysteminternal.h"
#include "tandril/internal/trackhubinternal.h"
#include "vrcommon/math/matrix34.h"
#include "vrcore/encoding.h"

namespace {

uint64_t HashBounds(const ChaperoneBounds_t& bounds, const vr::HmdVector2_t& size,
                    const vr::HmdMatrix34_t& standingFromSetup) {
    // Walls fill the upper 32 bits; the lower ones hold a CRC of the size that is carried on
    // through the transform. The 64-bit type matters, as shifting a 32-bit value by 32 is
    // undefined.
    const uint64_t ulWalls = ComputeCRC32(0, bounds.data(), std::span(bounds).size_bytes());
    const uint32_t unSize = ComputeCRC32(0, &size, sizeof(size));
    return ulWalls << 32 | ComputeCRC32(unSize, &standingFromSetup, sizeof(standingFromSetup));
}

} // namespace

uint64_t GetCurrentUniverseId() {
    const vr::CPropertyAccessor properties(vr_internal::VRProperties());
    return properties.GetUint64Property(
        properties.TrackedDeviceToPropertyContainer(vr::k_unTrackedDeviceIndex_Hmd),
        vr::Prop_CurrentUniverseId_Uint64);
}

std::optional<vr::HmdMatrix34_t> GetSetupStandingFromStanding() {
    const auto standing = g_chaperonePaths.standing.Read();
    const auto setupStanding = g_chaperonePaths.setupStanding.Read();
    if (!standing || !setupStanding)
        return std::nullopt;
    // Goes from standing back to raw and on to setup-standing. If standing adds 1 to x and
    // setup-standing adds 3, the result adds 2.
    return *setupStanding * Matrix34_InvertRigid(*standing);
}

CChaperoneUniverse ReadUniverseFromPaths(uint64_t ulId) {
    CChaperoneUniverse universe(ulId);
    // A missing transform leaves its pose unset in the new universe rather than making it the
    // identity.
    if (const auto transform = g_chaperonePaths.setupStanding.Read())
        universe.SetSetupStandingZeroPose(Matrix34_InvertRigid(*transform));
    if (const auto transform = g_chaperonePaths.standing.Read())
        universe.SetZeroPose(vr::TrackingUniverseStanding, Matrix34_InvertRigid(*transform));
    if (const auto transform = g_chaperonePaths.seated.Read())
        universe.SetZeroPose(vr::TrackingUniverseSeated, Matrix34_InvertRigid(*transform));
    // A missing size becomes zero by zero and missing walls an empty list, which is too few for
    // WriteUniverseToPaths to publish.
    universe.SetPlayAreaSize(g_chaperonePaths.playArea.Read().value_or(vr::HmdVector2_t{}));
    universe.SetBounds(g_chaperonePaths.perimeter.Read().value_or(ChaperoneBounds_t()));
    universe.SetTimeToNow();
    return universe;
}

void WriteUniverseToPaths(const CChaperoneUniverse& universe) {
    const bool bSetUp = universe.GetStandingZeroPose().has_value();
    const auto standing = universe.GetStandingZeroPose().value_or(k_identityMatrix34);
    // Without its own pose, setup-standing coincides with standing, and the transform between them
    // that goes into the hash is the identity.
    const auto setupStanding = universe.GetSetupStandingZeroPose().value_or(standing);
    const auto size = universe.GetPlayAreaSize().value_or(k_defaultPlayAreaSize);
    // Size and walls fall back separately: a universe with a size but only two walls keeps its
    // size and gets the default square as walls.
    const ChaperoneBounds_t bounds = universe.GetBounds().size() >= k_unMinChaperoneWalls
                                         ? universe.GetBounds()
                                         : Chaperone_BuildWallQuads(k_defaultPerimeter);

    const ChaperonePaths_t& paths = g_chaperonePaths;
    paths.seated.Write(universe.GetSeatedZeroPose());
    paths.standing.Write(standing);
    paths.setupStanding.Write(setupStanding);
    paths.playArea.Write(size);
    paths.perimeter.Write(bounds);
    paths.isDefaultPerimeter.Write(Chaperone_IsDefaultBounds(bounds));
    paths.roomSetupDone.Write(bSetUp);
    paths.state.Write(bSetUp ? vr::ChaperoneCalibrationState_OK
                             : vr::ChaperoneCalibrationState_Error_BaseStationUninitialized);
    // Last: whoever sees the new hash finds all that it stands for.
    paths.boundsHash.Write(
        HashBounds(bounds, size, standing * Matrix34_InvertRigid(setupStanding)));
    // Sent after all the writes, so a process that reads again on this event finds the new values.
    BroadcastChaperoneFlushCache();
}

void ClearChaperoneProperties() {
    // The persistent map transform goes too, although WriteUniverseToPaths does not set it. The
    // working-copy process, the relocalization time and the time spent outside stay as they are.
    const ChaperonePaths_t& paths = g_chaperonePaths;
    paths.setupStanding.Erase();
    paths.standing.Erase();
    paths.seated.Erase();
    paths.persistentMapFromMap.Erase();
    paths.playArea.Erase();
    paths.perimeter.Erase();
    paths.state.Erase();
    paths.isDefaultPerimeter.Erase();
    paths.roomSetupDone.Erase();
    paths.boundsHash.Erase();
    BroadcastChaperoneFlushCache();
}

void BroadcastChaperoneFlushCache() {
    // The server interface is preferred and the system interface is used only without it, so the
    // event goes out once. With neither, nothing is sent.
    if (vr::ITrackHubInternal* pServer = vr_internal::TrackHubInternal())
        pServer->QueueEvent(vr::VREvent_ChaperoneFlushCache, vr::k_unTrackedDeviceIndex_Hmd);
    else if (vr::ISceneMixerSystemInternal* pSystem = vr_internal::SceneMixerSystemInternal())
        pSystem->PostGlobalEvent({.eType = vr::VREvent_ChaperoneFlushCache});
}
