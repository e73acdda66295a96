/*
 * Runs hand evaluators against a recorder in place of the server's input. An evaluator creates its
 * skeletal component while it is constructed and from then on reports bones from its own thread
 * until it is destroyed. The recorder guards its state with a mutex and hands out copies, and the
 * tests wait for a number of updates rather than for a time. Poses are compared by how far their
 * bones are turned from each other.
 */
#include "handposefixture.h"
#include "support/driverfakes/refusingdriverinput.h"
#include "vrcommon/handpose/handanimevaluator.h"
#include "vrcommon/handpose/handposelogic_oculustouch.h"
#include "vrcommon/handpose/handposelogic_onyxacontroller.h"
#include "vrcore/files.h"

#include <filesystem>
#include <map>
#include <mutex>

using namespace support;

namespace {

/// Keeps each skeletal component's creation and its latest bones for each motion range, and
/// refuses what the server refuses: unknown handles and bone counts other than the skeleton's.
class CSkeletonRecorder final : public CRefusingDriverInput {
public:
    // The hand uses no other kind of component.
    CSkeletonRecorder()
        : CRefusingDriverInput(vr::VRInputError_InvalidParam, vr::VRInputError_InvalidHandle) {}

    // The map keeps one entry per motion range, so its size tells how many ranges were reported.
    // The counter adds up the updates of both.
    struct Component_t {
        vr::PropertyContainerHandle_t ulContainer;
        std::string sName, sSkeletonPath, sBasePosePath;
        vr::EVRSkeletalTrackingLevel eLevel;
        std::vector<vr::VRBoneTransform_t> gripLimit;
        std::map<vr::EVRSkeletalMotionRange, std::vector<vr::VRBoneTransform_t>> latest;
        int nUpdates = 0;
    };

    // Has to be set before an evaluator is made, since creation happens in the evaluator's
    // constructor.
    vr::EVRInputError eCreateError = vr::VRInputError_None;

    // Returns a copy, because the evaluator's thread may write the component, or a new one may
    // move the vector's contents, as soon as the lock is released.
    std::optional<Component_t> Find(const std::string& sName) {
        const std::scoped_lock lock(m_mutex);
        for (const Component_t& component : m_components) {
            if (component.sName == sName)
                return component;
        }
        return std::nullopt;
    }
    // Includes refused updates, which no component's own counter shows.
    int UpdateCount() {
        const std::scoped_lock lock(m_mutex);
        return m_nUpdates;
    }

    vr::EVRInputError CreateSkeletonComponent(vr::PropertyContainerHandle_t ulContainer,
                                              const char* pchName, const char* pchSkeletonPath,
                                              const char* pchBasePosePath,
                                              vr::EVRSkeletalTrackingLevel eLevel,
                                              const vr::VRBoneTransform_t* pGripLimit,
                                              uint32_t unCount,
                                              vr::VRInputComponentHandle_t* pulComponent) override {
        const std::scoped_lock lock(m_mutex);
        if (eCreateError != vr::VRInputError_None)
            return eCreateError;
        if (unCount != HandBone_Count)
            return vr::VRInputError_InvalidBoneCount;
        m_components.push_back({ulContainer,
                                pchName,
                                pchSkeletonPath,
                                pchBasePosePath,
                                eLevel,
                                {pGripLimit, pGripLimit + unCount},
                                {},
                                0});
        *pulComponent = m_components.size();
        return vr::VRInputError_None;
    }
    vr::EVRInputError UpdateSkeletonComponent(vr::VRInputComponentHandle_t ulComponent,
                                              vr::EVRSkeletalMotionRange eRange,
                                              const vr::VRBoneTransform_t* pBones,
                                              uint32_t unCount) override {
        const std::scoped_lock lock(m_mutex);
        // Counted before the checks, so an update with handle 0 is noticed although it is refused.
        ++m_nUpdates;
        if (ulComponent == 0 || ulComponent > m_components.size())
            return vr::VRInputError_InvalidHandle;
        if (unCount != HandBone_Count)
            return vr::VRInputError_InvalidBoneCount;
        // The check above keeps the handle between 1 and the number of components, which makes
        // this index valid.
        Component_t& component = m_components[ulComponent - 1];
        component.latest[eRange].assign(pBones, pBones + unCount);
        ++component.nUpdates;
        return vr::VRInputError_None;
    }

private:
    std::mutex m_mutex;
    std::vector<Component_t> m_components;
    int m_nUpdates = 0;
};

constexpr vr::PropertyContainerHandle_t k_ulContainer = 77;

class Evaluator : public HandPoses {
protected:
    // The evaluator takes ownership of the logic, so the pointer for the caller is fetched before
    // the move and is valid only as long as the evaluator lives.
    std::unique_ptr<HandAnimEvaluator> Start(int nHand, CAnimResourceManager& manager,
                                             CHandPoseLogic_OculusTouch** ppLogic = nullptr) {
        auto pLogic = std::make_unique<CHandPoseLogic_OculusTouch>(manager);
        if (ppLogic)
            *ppLogic = pLogic.get();
        return std::make_unique<HandAnimEvaluator>(m_input, k_ulContainer, std::move(pLogic), nHand,
                                                   manager);
    }

    // A component that does not exist yet counts as not ready, so this may be called before it has
    // been created. The count covers both motion ranges together.
    bool WaitForUpdates(const std::string& sName, int nCount) {
        return WaitFor([&] {
            const auto component = m_input.Find(sName);
            return component && component->nUpdates >= nCount;
        });
    }

    // The skeleton supplies the number of bones and the recorded ones are written over them from
    // the first on, so there must not be more of them than the skeleton has. The recorder ensures
    // this by refusing other counts.
    CAnimPose ToPose(const std::vector<vr::VRBoneTransform_t>& bones, bool bRightHand) {
        CAnimPose pose(
            *m_manager.LoadSkeletonResource(FindDefaultSkeletonForHand(bRightHand).pchFile));
        std::ranges::transform(bones, pose.GetWritableTransforms().begin(), ToBoneTransform);
        return pose;
    }

    CSkeletonRecorder m_input;
};

TEST_F(Evaluator, CreatesTheComponentWithTheGripLimitAndReportsBothRangesUntilDestroyed) {
    CHandPoseLogic_OculusTouch* pLogic = nullptr;
    auto pEvaluator = Start(HandAnimEvaluator::k_nRightHand, m_manager, &pLogic);
    EXPECT_NE(pEvaluator->GetComponent(), 0u);

    const auto component = m_input.Find("/input/skeleton/right");
    ASSERT_TRUE(component);
    EXPECT_EQ(component->ulContainer, k_ulContainer);
    EXPECT_EQ(component->sSkeletonPath, "/skeleton/hand/right");
    EXPECT_EQ(component->sBasePosePath, "/pose/raw");
    EXPECT_EQ(component->eLevel, vr::SkeletalTrackingLevel_Estimated);
    const CAnimPose gripLimit = ToPose(component->gripLimit, true);
    // The grip limit has to match frame 24 of the controller's animation. The check after it shows
    // that this pose is well away from the bare skeleton's, so an evaluator that passed on an
    // unposed hand would not get through.
    EXPECT_LT(MostTurned(gripLimit, Frame(Animation("touch_poses_right.glb", "halden"), 24), 0,
                         HandBone_Count),
              2e-3);
    EXPECT_GT(MostTurned(gripLimit, CAnimPose(RightSkeleton()), 0, HandBone_Count), 0.5);

    // Pulling the trigger reaches the reported hand on the evaluator's own thread.
    ASSERT_TRUE(WaitForUpdates("/input/skeleton/right", 4));
    // The wait above matters: on a range not yet reported, operator[] would add an empty list to
    // the copy, and the pose compared against would be the bare skeleton.
    const CAnimPose before = ToPose(
        m_input.Find("/input/skeleton/right")->latest[vr::SkeletalMotionRange_WithoutController],
        true);
    pLogic->SetTrigger(1);
    EXPECT_TRUE(WaitFor([&] {
        const auto latest = m_input.Find("/input/skeleton/right")->latest;
        return MostTurned(ToPose(latest.at(vr::SkeletalMotionRange_WithoutController), true),
                          before, 7, 10) > 0.3;
    }));
    const auto latest = m_input.Find("/input/skeleton/right")->latest;
    // Exactly two entries means that both motion ranges were reported and no other.
    EXPECT_EQ(latest.size(), 2u);

    // Destroying the evaluator must end its thread first, so the count taken next is final. It
    // equals the right hand's own count because no other evaluator has run so far.
    pEvaluator.reset();
    const int nUpdates = m_input.UpdateCount();
    // Nothing reports once it is gone, which a further evaluator's first cycle proves.
    auto pOther = Start(HandAnimEvaluator::k_nLeftHand, m_manager);
    ASSERT_TRUE(WaitForUpdates("/input/skeleton/left", 2));
    EXPECT_EQ(m_input.Find("/input/skeleton/right")->nUpdates, nUpdates);
}

TEST_F(Evaluator, TheLeftHandGetsItsOwnComponentWithMirroredPoses) {
    auto pRight = Start(HandAnimEvaluator::k_nRightHand, m_manager);
    auto pLeft = Start(HandAnimEvaluator::k_nLeftHand, m_manager);
    const auto left = m_input.Find("/input/skeleton/left");
    const auto right = m_input.Find("/input/skeleton/right");
    ASSERT_TRUE(left && right);
    EXPECT_EQ(left->sSkeletonPath, "/skeleton/hand/left");

    // The right hand's limit, mirrored, has to give the left hand's, which compares the two
    // without a left-hand reference pose.
    CAnimPose mirrored = ToPose(right->gripLimit, true);
    MirrorHandPose(mirrored);
    EXPECT_LT(MostTurned(ToPose(left->gripLimit, false), mirrored, 0, HandBone_Count), 2e-3);
}

TEST_F(Evaluator, AMissingSkeletonFileLeavesThatHandWithoutAComponentAndTheOtherWorking) {
    const std::string sRoot = TempPath("resources");
    namespace fs = std::filesystem;
    fs::create_directories(sRoot);
    fs::copy(RuntimePath("resources/anims"), sRoot + "/anims", fs::copy_options::recursive);
    fs::create_directories(sRoot + "/skeletons");
    // Only the right skeleton is copied, so the left one is missing from this resource folder.
    fs::copy(RuntimePath("resources/skeletons/vr_glove_right_skeleton.glb"),
             sRoot + "/skeletons/vr_glove_right_skeleton.glb");
    CVRResourcesLatest resources;
    resources.SetSystemResourcePath(sRoot);
    resources.RegisterNamedPath("halden", RuntimePath("drivers/halden/resources"));
    // A manager of its own is needed, as m_manager reads the complete runtime resources. The
    // evaluators are declared after it and are thus destroyed first, so their threads end while it
    // still exists.
    CAnimResourceManager manager(resources);

    auto pLeft = Start(HandAnimEvaluator::k_nLeftHand, manager);
    auto pRight = Start(HandAnimEvaluator::k_nRightHand, manager);
    // The failure shows as handle 0 and no creation reaches the recorder; the constructor itself
    // does not throw.
    EXPECT_EQ(pLeft->GetComponent(), 0u);
    EXPECT_FALSE(m_input.Find("/input/skeleton/left"));
    EXPECT_TRUE(WaitForUpdates("/input/skeleton/right", 4));
}

TEST_F(Evaluator, AComponentThatCouldNotBeMadeIsNeverUpdated) {
    m_input.eCreateError = vr::VRInputError_InvalidParam;
    auto pEvaluator = Start(HandAnimEvaluator::k_nRightHand, m_manager);
    EXPECT_EQ(pEvaluator->GetComponent(), 0u);
    // A second, working hand runs several cycles meanwhile.
    m_input.eCreateError = vr::VRInputError_None;
    auto pOther = Start(HandAnimEvaluator::k_nLeftHand, m_manager);
    ASSERT_TRUE(WaitForUpdates("/input/skeleton/left", 6));
    EXPECT_FALSE(m_input.Find("/input/skeleton/right"));
    // The total also counts refused updates. Had the right hand reported with handle 0, it would
    // exceed the left hand's own count.
    EXPECT_EQ(m_input.UpdateCount(), m_input.Find("/input/skeleton/left")->nUpdates);
}

TEST_F(Evaluator, TheFingerTrackingFamilyReportsPartialTracking) {
    auto pLogic = std::make_unique<CHandPoseLogic_OnyxaController>(m_manager);
    // No wait for updates is needed: level and grip limit are handed over at creation, which is
    // done when the constructor returns.
    HandAnimEvaluator evaluator(m_input, k_ulContainer, std::move(pLogic),
                                HandAnimEvaluator::k_nRightHand, m_manager);
    const auto component = m_input.Find("/input/skeleton/right");
    ASSERT_TRUE(component);
    // The level depends on the logic passed in: the touch controller's gives Estimated in the
    // first test, this one Partial.
    EXPECT_EQ(component->eLevel, vr::SkeletalTrackingLevel_Partial);
    EXPECT_LT(MostTurned(ToPose(component->gripLimit, true),
                         Frame(Animation("vr_glove_right_poses.glb", "onyxacontroller"), 30), 0,
                         HandBone_Count),
              2e-3);
}

} // namespace
