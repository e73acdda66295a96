#pragma once

#include "vrcommon/animation/twoboneik.h"

// What the hand pose logics share about the hand: the files that every family uses and the two
// finger chains that are bent onto the controller.

inline constexpr char k_pchHandCloseAnimationFile[] = "hand_right_closeanim.glb";
inline constexpr char k_pchThumbMaskFile[] = "bonemask_thumb.txt";
inline constexpr char k_pchIndexMaskFile[] = "bonemask_index.txt";
inline constexpr char k_pchMiddleMaskFile[] = "bonemask_middle.txt";
inline constexpr char k_pchRingMaskFile[] = "bonemask_ring.txt";
inline constexpr char k_pchPinkyMaskFile[] = "bonemask_pinky.txt";

/// The auxiliary bones that mark where the index and middle fingertips belong on the controller.
inline constexpr int k_nIndexTargetBone = 27;
inline constexpr int k_nMiddleTargetBone = 28;

/// The index and middle fingers from the first knuckle to the last joint, hinged about z.
inline constexpr TwoBoneIKParams_t k_indexChain{{{0, 0, 1}}, 7, 8, 9, true};
inline constexpr TwoBoneIKParams_t k_middleChain{{{0, 0, 1}}, 12, 13, 14, true};

/// The skeleton's hand numbers.
inline constexpr int k_nHandLeft = 0;
inline constexpr int k_nHandRight = 1;
