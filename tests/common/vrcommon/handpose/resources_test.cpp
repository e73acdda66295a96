/*
 * Checks the hand pose and bone mask files themselves, through the same resource manager that the
 * logics use. Frames are evaluated one by one and compared with the bind pose and with each other,
 * and masks are read bone by bone. The pose makers and logics pick frames by number, so a frame
 * that is missing, repeated or left in the bind pose would show up as a wrong hand.
 */
#include "handposefixture.h"
#include "vrcommon/handpose/handposetables.h"

using namespace support;

namespace {

class HandPoseFiles : public HandPoses {};

/// Every frame is a pose that a hand takes, so none but the open hand is the bind pose, and no
/// two frames that stand for different things are alike.
TEST_F(HandPoseFiles, EveryFrameIsAPoseOfItsOwnAndOnlyTheOpenHandIsTheBindPose) {
    const struct {
        const char* pchFile;
        const char* pchDriver;
        // A minimum and not an exact count: a file may hold more frames, and the extra ones are
        // checked too.
        int nLeastFrames;
        int nBindFrame; ///< -1 for none.
    } files[] = {
        {k_pchHandPosesFile, "", 15, 0},
        {k_pchHandCloseAnimationFile, "", 22, 0},
        {"touch_poses_right.glb", "halden", 26, -1},
        {"vr_glove_right_poses.glb", "onyxacontroller", 38, -1},
        {"onyxacontroller_anim_closesqueeze.glb", "onyxacontroller", 22, 0},
    };
    // Built straight from the skeleton, so the reference does not depend on the files under test.
    const CAnimPose bind(RightSkeleton());
    for (const auto& file : files) {
        const CKeyframedDataResource& animation = Animation(file.pchFile, file.pchDriver);
        ASSERT_GE(animation.GetFrameCount(), file.nLeastFrames) << file.pchFile;
        std::vector<CAnimPose> frames;
        for (int nFrame = 0; nFrame < animation.GetFrameCount(); ++nFrame) {
            frames.push_back(Frame(animation, nFrame));
            // The largest turn of any bone decides, so one bent finger is enough to tell a frame
            // from the bind pose. The limits 2e-3 and 0.02 radians leave a gap between rounding
            // and a real difference.
            const double flFromBind = MostTurned(frames.back(), bind, 0, HandBone_Count);
            if (nFrame == file.nBindFrame)
                EXPECT_LT(flFromBind, 2e-3) << file.pchFile << " " << nFrame;
            else
                EXPECT_GT(flFromBind, 0.02) << file.pchFile << " " << nFrame;
            // Compares each frame with all those before it, so every pair is met once: 38 frames
            // make 703 pairs.
            for (int nEarlier = 0; nEarlier < nFrame; ++nEarlier) {
                EXPECT_GT(MostTurned(frames[nEarlier], frames.back(), 0, HandBone_Count), 0.01)
                    << file.pchFile << " " << nEarlier << " and " << nFrame;
            }
        }
    }
    // The reference poses keep their places: open, the grip limit, a fist.
    const CKeyframedDataResource& hands = Animation(k_pchHandPosesFile);
    // Bones 7 to 25 are compared, which leaves out the thumb and the index metacarpal. Frame 15 of
    // the closing animation must match the grip limit there.
    EXPECT_LT(MostTurned(Frame(hands, HandPoseFrame_GripLimit),
                         Frame(Animation(k_pchHandCloseAnimationFile), 15), 7, 26),
              0.05);
}

TEST_F(HandPoseFiles, EachMaskMovesItsOwnFingers) {
    const struct {
        const char* pchFile;
        const char* pchDriver;
        std::vector<int> bones;
    } masks[] = {
        {k_pchThumbMaskFile, "", {2, 3, 4, 5, 26}},
        {k_pchIndexMaskFile, "", {6, 7, 8, 9, 10, 27}},
        {k_pchMiddleMaskFile, "", {11, 12, 13, 14, 15, 28}},
        {k_pchRingMaskFile, "", {16, 17, 18, 19, 20, 29}},
        {k_pchPinkyMaskFile, "", {21, 22, 23, 24, 25, 30}},
        {"bonemask_indexnocarpal.txt", "halden", {7, 8, 9, 10, 27}},
        {"bonemask_middlenocarpal.txt", "halden", {12, 13, 14, 15, 28}},
        {"bonemask_indexcurl.txt", "halden", {6, 7, 8, 9, 10, 27}},
        {"bonemask_grip.txt",
         "halden",
         {11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 28, 29, 30}},
        {"bonemask_squeeze.txt",
         "onyxacontroller",
         {12, 13, 14, 15, 17, 18, 19, 20, 22, 23, 24, 25, 28, 29, 30}},
    };
    for (const auto& mask : masks) {
        const auto* pMask = m_manager.LoadResource<CBoneMaskResource>(mask.pchFile, mask.pchDriver);
        // A file that fails to load ends the test here, before the pointer is used.
        ASSERT_TRUE(pMask) << mask.pchFile;
        for (int nBone = 0; nBone < HandBone_Count; ++nBone) {
            // Goes through every bone of the hand, so a weight outside the list must be exactly 0
            // and one inside exactly 1. A partial weight fails either way.
            EXPECT_EQ(pMask->GetWeight(nBone), std::ranges::count(mask.bones, nBone) ? 1 : 0)
                << mask.pchFile << " " << nBone;
        }
    }
}

} // namespace
