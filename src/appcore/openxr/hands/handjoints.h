#pragma once

#include "outside/openxr.h"
#include "tandril/geometry.h"
#include "vrcommon/animation/handskeleton.h"

#include <array>

class CAnimSkeleton;

// From the bones of the system's hand skeleton to OpenXR's joints, whose +z points back towards the
// wrist and whose +y comes out of the back of the hand.

using HandBoneArray_t = std::array<vr::VRBoneTransform_t, HandBone_Count>;

/// In metres.
float GetJointRadius(XrHandJointEXT eJoint);

/// The bones are all in one space, and so is the result.
XrPosef GetJointPose(XrHandJointEXT eJoint, bool bRightHand, const CAnimSkeleton& skeleton,
                     const HandBoneArray_t& bones);
