/*
 * Pairs tracker roles with user paths in one constexpr table and searches it by path, so a new
 * role needs only a new row.
 */
#pragma once

#include "tandril/deviceenums.h"

#include <string_view>

// The view doesn't own its text; the rows below point at string literals, which live as long as
// the program.
struct TrackerRolePath_t {
    vr::ETrackerRole eRole;
    std::string_view svUserPath;
};

/// What a tracker is called when it is worn in each role.
inline constexpr TrackerRolePath_t k_trackerRolePaths[] = {
    {vr::TrackerRole_Handed, "/user/hand/primary"},
    {vr::TrackerRole_LeftFoot, "/user/foot/left"},
    {vr::TrackerRole_RightFoot, "/user/foot/right"},
    {vr::TrackerRole_LeftShoulder, "/user/shoulder/left"},
    {vr::TrackerRole_RightShoulder, "/user/shoulder/right"},
    {vr::TrackerRole_LeftElbow, "/user/elbow/left"},
    {vr::TrackerRole_RightElbow, "/user/elbow/right"},
    {vr::TrackerRole_LeftKnee, "/user/knee/left"},
    {vr::TrackerRole_RightKnee, "/user/knee/right"},
    {vr::TrackerRole_LeftWrist, "/user/wrist/left"},
    {vr::TrackerRole_RightWrist, "/user/wrist/right"},
    {vr::TrackerRole_LeftAnkle, "/user/ankle/left"},
    {vr::TrackerRole_RightAnkle, "/user/ankle/right"},
    {vr::TrackerRole_Waist, "/user/waist"},
    {vr::TrackerRole_Chest, "/user/chest"},
    {vr::TrackerRole_Camera, "/user/camera"},
    {vr::TrackerRole_Keyboard, "/user/keyboard"},
};

// Compares the whole path, case included, and can run at compile time. "/user/waist" gives
// TrackerRole_Waist, while "/user/hand/left", which has no row, and an empty path give
// TrackerRole_None.
constexpr vr::ETrackerRole GetTrackerRoleForUserPath(std::string_view svUserPath) {
    for (const TrackerRolePath_t& role : k_trackerRolePaths) {
        if (role.svUserPath == svUserPath)
            return role.eRole;
    }
    return vr::TrackerRole_None;
}
