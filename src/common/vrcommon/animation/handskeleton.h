#pragma once

#include "tandril/handles.h"

#include <atomic>
#include <string_view>

class CAnimPose;

namespace vr {
class IVRPaths;
}

/// The bones of a hand. Each finger's bones follow its metacarpal, up to the tip; the thumb has
/// one fewer. The auxiliary bones hang from the root, at each finger's last joint.
///
/// A right finger's bones have +x along the bone and +y out of the back of the hand; a left one's
/// have both reversed. A wrist has +z along the forearm, away from the fingers.
enum EHandBone : int {
    HandBone_Root = 0,
    HandBone_Wrist = 1,
    HandBone_ThumbMetacarpal = 2,
    HandBone_IndexMetacarpal = 6,
    HandBone_MiddleMetacarpal = 11,
    HandBone_RingMetacarpal = 16,
    HandBone_LittleMetacarpal = 21,
    HandBone_FirstAuxiliary = 26,
    HandBone_Count = 31,
};

inline constexpr EHandBone k_fingerMetacarpals[] = {
    HandBone_ThumbMetacarpal, HandBone_IndexMetacarpal, HandBone_MiddleMetacarpal,
    HandBone_RingMetacarpal, HandBone_LittleMetacarpal};

/// The animation of reference poses, and its frames. Mirror them for the left hand.
inline constexpr char k_pchHandPosesFile[] = "hand_right_poses.glb";
enum EHandPoseFrame : int {
    HandPoseFrame_Open = 0,
    HandPoseFrame_GripLimit = 1,
    HandPoseFrame_Fist = 2,
};

struct DefaultSkeleton_t {
    std::atomic<vr::PathHandle_t> ulPath; ///< 0 until LoadDefaultSkeletons.
    const char* pchPath;
    const char* pchFile;
    int nBoneCount;
    bool bRightHand;
};

/// The path's case does not matter. Null for anything but the two hands.
const DefaultSkeleton_t* FindDefaultSkeleton(std::string_view svPath);
const DefaultSkeleton_t& FindDefaultSkeletonForHand(bool bRightHand);

/// Gives both entries the handles of their paths.
void LoadDefaultSkeletons(vr::IVRPaths& paths);

/// Turns one hand's pose into the other's. A pose of any other skeleton stays as it is.
void MirrorHandPose(CAnimPose& pose);
