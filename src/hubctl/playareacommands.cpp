/*
 * Changes and prints the play area through the chaperone interfaces. The two reset commands edit a
 * working copy, which takes effect only when Commit makes it live: BeginRoomSetup discards old
 * edits, the command sets its values, and Commit turns the result into the exit code that ends the
 * run. The other commands let the run go on, except that Recenter returns 1 without its interface.
 */
#include "hubctl/playareacommands.h"

#include "hubctl/connection.h"

using namespace vr;

namespace {

IVRChaperoneSetup* GetSetup() {
    return GetInterface<IVRChaperoneSetup>(IVRChaperoneSetup_Version, "chaperone setup");
}

/// Null when there is no such interface.
IVRChaperoneSetup* BeginRoomSetup() {
    IVRChaperoneSetup* pSetup = GetSetup();
    if (pSetup) {
        pSetup->NotifyRoomSetupStarting();
        // Drops edits left in the working copy, which the later commit would otherwise make live
        // along with the new ones.
        pSetup->RevertWorkingCopy();
    }
    return pSetup;
}

Outcome Commit(IVRChaperoneSetup& setup) {
    if (setup.CommitWorkingCopy(ChaperoneConfiguration_Live))
        return 0;
    printf("Unable to commit the play area\n");
    return 1;
}

/// The headset's raw pose, lowered to the floor.
HmdMatrix34_t GetFloorPose(float flHeadsetHeight) {
    HmdMatrix34_t pose = GetPoses({.eOrigin = TrackingUniverseRaw})[k_unTrackedDeviceIndex_Hmd]
                             .xfDeviceToAbsoluteTracking;
    // Row 1, column 3 is the height in the matrix. A headset at 1.2 in raw space and 1.7 above the
    // floor puts the floor at -0.5.
    pose.m[1][3] -= flHeadsetHeight;
    return pose;
}

// Builds one upright rectangle per side, centred on the origin. A size of 3 by 2 gives corners at
// 1.5 and 1 either way, and the first wall runs from (1.5, 1) to (1.5, -1). The modulo joins the
// last corner to the first, which closes the ring.
std::array<HmdQuad_t, 4> MakeWalls(float flSizeX, float flSizeZ) {
    constexpr float k_flWallHeight = 5;
    const float x = flSizeX / 2, z = flSizeZ / 2;
    const float corners[][2] = {{x, z}, {x, -z}, {-x, -z}, {-x, z}};
    std::array<HmdQuad_t, 4> walls;
    for (size_t i = 0; i < walls.size(); ++i) {
        const float *from = corners[i], *to = corners[(i + 1) % walls.size()];
        walls[i] = {{{{from[0], 0, from[1]}},
                     {{from[0], k_flWallHeight, from[1]}},
                     {{to[0], k_flWallHeight, to[1]}},
                     {{to[0], 0, to[1]}}}};
    }
    return walls;
}

// The sizes are references for a reason: callers fill them in by a call within the same argument
// list, and arguments are evaluated in no fixed order. Passed by value, they could be copied
// before that call has written them.
void PrintSize(const char* pchWhich, bool bKnown, const float& flSizeX, const float& flSizeZ) {
    if (bKnown)
        printf("%s play area size: \n\t%g, %g\n", pchWhich, flSizeX, flSizeZ);
    else
        printf("No %s play area calibrated\n", pchWhich);
}

} // namespace

Outcome Recenter(const Options_t&) {
    auto* pChaperone = GetInterface<IVRChaperone>(IVRChaperone_Version, "chaperone");
    if (!pChaperone)
        return 1;
    pChaperone->ResetZeroPoseForOrigin(TrackingUniverseStanding);
    pChaperone->ResetZeroPoseForOrigin(TrackingUniverseSeated);
    return {};
}

Outcome ResetRoomHeight(const Options_t& options) {
    const float flFloor = GetFloorPose(options.flRoomHeight).m[1][3];
    IVRChaperoneSetup* pSetup = BeginRoomSetup();
    if (!pSetup)
        return 1;
    HmdMatrix34_t zeroPose;
    if (pSetup->GetWorkingStandingZeroPoseToRawTrackingPose(&zeroPose)) {
        // Only the height is replaced, so the position on the floor and the direction of the zero
        // pose stay as they were. A pose that cannot be read is left alone.
        zeroPose.m[1][3] = flFloor;
        pSetup->SetWorkingStandingZeroPoseToRawTrackingPose(&zeroPose);
    }
    if (pSetup->GetWorkingSeatedZeroPoseToRawTrackingPose(&zeroPose)) {
        zeroPose.m[1][3] = flFloor;
        pSetup->SetWorkingSeatedZeroPoseToRawTrackingPose(&zeroPose);
    }
    return Commit(*pSetup);
}

Outcome ResetRoomSetup(const Options_t& options) {
    constexpr float k_flSmallestSize = 0.1f;
    // Each side falls back on its own: sizes of 4 and 0 give a room of 4 by 2.
    const float flSizeX = options.flRoomSizeX >= k_flSmallestSize ? options.flRoomSizeX : 3;
    const float flSizeZ = options.flRoomSizeZ >= k_flSmallestSize ? options.flRoomSizeZ : 2;
    IVRChaperoneSetup* pSetup = BeginRoomSetup();
    if (!pSetup)
        return 1;

    const HmdMatrix34_t zeroPose = GetFloorPose(options.flRoomHeight);
    pSetup->SetWorkingStandingZeroPoseToRawTrackingPose(&zeroPose);
    pSetup->SetWorkingSeatedZeroPoseToRawTrackingPose(&zeroPose);
    pSetup->SetWorkingPlayAreaSize(flSizeX, flSizeZ);
    const auto walls = MakeWalls(flSizeX, flSizeZ);
    pSetup->SetWorkingCollisionBoundsInfo(walls.data(), walls.size());
    return Commit(*pSetup);
}

Outcome TestChaperoneSetup(const Options_t&) {
    IVRChaperoneSetup* pSetup = GetSetup();
    auto* pChaperone =
        pSetup ? GetInterface<IVRChaperone>(IVRChaperone_Version, "chaperone setup") : nullptr;
    if (!pChaperone)
        return {};
    printf("\n\n");
    float flSizeX = 0, flSizeZ = 0;
    PrintSize("working", pSetup->GetWorkingPlayAreaSize(&flSizeX, &flSizeZ), flSizeX, flSizeZ);
    PrintSize("live", pChaperone->GetPlayAreaSize(&flSizeX, &flSizeZ), flSizeX, flSizeZ);
    // Nothing was reverted beforehand, so this makes live whatever the working copy holds.
    pSetup->CommitWorkingCopy(ChaperoneConfiguration_Live);
    return {};
}

Outcome PrintPlayAreaExport(const Options_t&) {
    IVRChaperoneSetup* pSetup = GetSetup();
    if (!pSetup)
        return {};
    std::vector<char> buffer(65536);
    // Goes in as the capacity of the buffer and comes back as the number of bytes to write, so the
    // output does not depend on a terminator.
    uint32_t unSize = buffer.size();
    if (pSetup->ExportWorkingToBuffer(buffer.data(), &unSize) && unSize != 0) {
        fwrite(buffer.data(), 1, unSize, stdout);
        printf("\n");
    } else {
        printf("No active chaperone or buffer too small\n");
    }
    return {};
}
