/*
 * Runs the hand animation code on the runtime's real skeleton and pose files. The fixture loads
 * the key poses once per test; a test then queues operations in a command list, evaluates the last
 * one into a pose and clears the list for the next. Most blend results are reduced to one number,
 * the curl of the index knuckle between open hand and fist, so weights can be checked as plain
 * fractions. Other tests compare bone positions, solve a two-bone chain and feed damaged files to
 * the loader.
 */
#include "support/privatesystem.h"
#include "vrcommon/animation/animevalcontext.h"
#include "vrcommon/animation/animresourcemanager.h"
#include "vrcommon/resources/vrresources.h"

#include <algorithm>
#include <random>

using namespace support;

namespace {

constexpr int k_nIndexKnuckle = HandBone_IndexMetacarpal + 1;
constexpr int k_nIndexTip = HandBone_IndexMetacarpal + 4;

class Animation : public PrivateSystem {
protected:
    // The resource path must be set before the first load. A failed assertion here keeps the test
    // body from running with null pointers.
    void SetUp() override {
        m_resources.SetSystemResourcePath(RuntimePath("resources"));
        m_pPoses = m_manager.LoadResource<CKeyframedDataResource>(k_pchHandPosesFile);
        m_pPool = m_manager.GetPosePool(Skeleton(true));
        ASSERT_TRUE(m_pPoses && m_pPool);
    }

    const CAnimSkeleton* Skeleton(bool bRight) {
        return m_manager.LoadSkeletonResource(FindDefaultSkeletonForHand(bRight).pchFile);
    }

    // Copies a key pose into a pose object, which can then compute model-space transforms along
    // the bone hierarchy.
    CAnimPose HandPose(bool bRight, EHandPoseFrame eFrame) {
        CAnimPose pose(*Skeleton(bRight));
        std::ranges::transform(m_manager.GetHandPose(bRight, eFrame),
                               pose.GetWritableTransforms().begin(), ToBoneTransform);
        return pose;
    }

    auto Sample(EHandPoseFrame eFrame) { return m_list.AddSample(m_pPoses, eFrame); }

    // Marks the operation as the wanted result, runs the list and empties it, so an index from
    // before this call must not be used after it. The returned pose can be empty when the
    // evaluation fails.
    PooledPose Evaluate(CAnimCommandList::Index last) {
        m_list.AddResultRef(last);
        PooledPose pPose = CAnimEvalContext(m_list, *m_pPool).Run();
        m_list.Clear();
        return pPose;
    }

    /// How far the index knuckle is on its way from open (0) to fist (1).
    double Curl(CAnimCommandList::Index last) {
        // The reference rotations come straight from the file's frames and bypass the command list
        // under test. An angle has no sign, so bending backwards would count as curl too.
        const auto at = [&](int n) { return m_pPoses->GetFrame(n)[k_nIndexKnuckle].rotation; };
        return Quaternion_AngleBetween(at(HandPoseFrame_Open),
                                       Evaluate(last)->GetTransform(k_nIndexKnuckle).rotation) /
               Quaternion_AngleBetween(at(HandPoseFrame_Open), at(HandPoseFrame_Fist));
    }

    // Declared before the manager, which is built from it.
    CVRResourcesLatest m_resources;
    CAnimResourceManager m_manager{m_resources};
    const CKeyframedDataResource* m_pPoses = nullptr;
    CAnimPosePool* m_pPool = nullptr;
    CAnimCommandList m_list;
};

TEST_F(Animation, AFistClosesEveryFingerOfBothHandsAsMirrorImages) {
    std::array<float, HandBone_Count> reach;
    // Starts beyond any fingertip's distance, so the first pose passes and sets the real starting
    // value.
    reach.fill(1);
    for (const auto eFrame : {HandPoseFrame_Open, HandPoseFrame_GripLimit, HandPoseFrame_Fist}) {
        CAnimPose right = HandPose(true, eFrame), left = HandPose(false, eFrame);
        const auto wrist = right.GetModelSpaceTransform(HandBone_Wrist).position;
        for (int nBone = 0; nBone < HandBone_Count; ++nBone) {
            vr::HmdVector3_t position = right.GetModelSpaceTransform(nBone).position;
            // A bone without children, ahead of the auxiliary ones, is the end of a finger.
            if (nBone < HandBone_FirstAuxiliary && right.GetSkeleton().GetChildCount(nBone) == 0) {
                const float flReach = Vector_Distance(position, wrist);
                // The exchange stores the new distance and returns the one from the pose before,
                // so each pose must bring every fingertip at least 0.003 closer to the wrist.
                EXPECT_LT(flReach, std::exchange(reach[nBone], flReach) - 0.003f) << nBone;
            }
            // Negating x mirrors the right hand onto the left.
            position.v[0] = -position.v[0];
            EXPECT_LT(Vector_Distance(position, left.GetModelSpaceTransform(nBone).position), 1e-5);
        }
    }

    // The left skeleton's file holds the open hand too, which points forward.
    const auto tip = Skeleton(false)->GetModelBindTransform(k_nIndexTip).position;
    CAnimPose open = HandPose(false, HandPoseFrame_Open);
    EXPECT_LT(Vector_Distance(tip, open.GetModelSpaceTransform(k_nIndexTip).position), 1e-5);
    // Forward is negative z, so the tip must lie at least 0.15 below the wrist on that axis.
    EXPECT_LT(tip.v[2], open.GetModelSpaceTransform(HandBone_Wrist).position.v[2] - 0.15f);
}

TEST_F(Animation, OperationsBlendAsTheirWeightsSay) {
    // The blank line and the word among the numbers must not make the mask fail to load.
    WriteFile(TempPath("mask"), "0\n\n0\n0\n0\n0\nabc\n0\n1\n");
    CBoneMaskResource mask;
    ASSERT_TRUE(mask.Load(TempPath("mask")));
    const auto open = [&] { return Sample(HandPoseFrame_Open); };
    const auto fist = [&] { return Sample(HandPoseFrame_Fist); };

    EXPECT_NEAR(Curl(m_list.AddBlend2(open(), fist(), 0.25f)), 0.25, 1e-3);
    EXPECT_NEAR(Curl(m_list.AddMaskedBlend(open(), fist(), &mask, 0.5f)), 0.75, 1e-3);
    const double flLastCurl = Curl(m_list.AddSample(m_pPoses, m_pPoses->GetFrameCount() - 1));
    // Without a visible curl in the last frame, the next check could not tell that frame from the
    // open hand.
    ASSERT_GT(flLastCurl, 0.05);
    // A phase past the end gives the last frame, and a frame number below zero gives the open
    // hand, so both ends are clamped.
    EXPECT_NEAR(Curl(m_list.AddSampleAtPhase(m_pPoses, 7)), flLastCurl, 1e-3);
    EXPECT_NEAR(Curl(m_list.AddSample(m_pPoses, -7)), 0, 1e-3);
    // The difference from open to fist, added at half weight to the open hand, ends halfway.
    EXPECT_NEAR(Curl(m_list.AddAdditive(open(), m_list.AddDifference(fist(), open(), 1), 0.5f)),
                0.5, 1e-3);

    // One result feeds two operations, and the first of them changes its input.
    const auto shared = open();
    const auto closed = m_list.AddBlend2(shared, fist(), 1);
    // 0.1 * 1 + 0.6 * 0 + 0.3 * 1 = 0.4. Had the first blend overwritten the shared open pose, the
    // sum would be 1.
    EXPECT_NEAR(Curl(m_list.AddBlend({{closed, shared, fist()}}, {{0.1f, 0.6f, 0.3f}})), 0.4, 1e-3);

    // A weight that is no number gives no pose at all.
    EXPECT_FALSE(Evaluate(m_list.AddBlend2(open(), fist(), NAN)));
}

TEST_F(Animation, ATwoBoneChainReachesItsTarget) {
    CAnimPose pose = HandPose(true, HandPoseFrame_Open);
    const BoneTransform_t target =
        HandPose(true, HandPoseFrame_GripLimit).GetModelSpaceTransform(k_nIndexKnuckle + 2);
    // The solver takes its target as a bone index, so an auxiliary bone is moved to carry the
    // wanted position.
    pose.SetModelSpaceTransform(HandBone_FirstAuxiliary, target);
    SolveTwoBoneIK(pose, {{{0, 0, -1}}, k_nIndexKnuckle, k_nIndexKnuckle + 1, k_nIndexKnuckle + 2},
                   HandBone_FirstAuxiliary);
    EXPECT_LT(
        Vector_Distance(pose.GetModelSpaceTransform(k_nIndexKnuckle + 2).position, target.position),
        1e-4);
}

TEST_F(Animation, DamagedFilesFailToLoadOrLoadWhole) {
    const std::string sGood = ReadFile(RuntimePath("resources/anims/hand_right_poses.glb"));
    const auto load = [&](const std::string& sBytes) {
        WriteFile(TempPath("a.glb"), sBytes);
        CKeyframedDataResource animation;
        if (!animation.Load(TempPath("a.glb")))
            return false;
        // A file that loads must also evaluate. The list refers to the local animation, so it is
        // cleared before that goes out of scope.
        m_list.AddResultRef(m_list.AddSample(&animation, 2));
        EXPECT_TRUE(CAnimEvalContext(m_list, *m_pPool).Run());
        m_list.Clear();
        return true;
    };
    ASSERT_TRUE(load(sGood));
    // A GLB file starts with a 12-byte header and an 8-byte chunk header, so 19 bytes end just
    // short of the first content.
    for (const size_t unLength : {size_t{0}, size_t{19}, sGood.size() / 2, sGood.size() - 8})
        EXPECT_FALSE(load(sGood.substr(0, unLength))) << unLength;

    // Changed digits keep the JSON valid, and make its indices, counts and offsets wrong.
    std::mt19937 random(1);
    int nRefused = 0;
    for (int nRound = 0; nRound < 100; ++nRound) {
        std::string sBytes = sGood;
        for (int nChange = 0; nChange < 20; ++nChange) {
            // Starting at 20 leaves both headers intact. The new digit is 1 to 9, since a leading
            // zero would break the JSON itself.
            if (char& ch = sBytes[20 + random() % (sBytes.size() - 20)]; isdigit(ch))
                ch = static_cast<char>('1' + random() % 9);
        }
        nRefused += !load(sBytes);
    }
    // Proves that the changes reach the loader's checks; which rounds are refused does not matter.
    EXPECT_GT(nRefused, 0);
}

} // namespace
