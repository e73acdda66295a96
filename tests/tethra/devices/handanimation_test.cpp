/*
 * Checks the hand poses that controllers compute from buttons and axes, using the runtime's real
 * skeletons and animations. Each active controller has an evaluator that runs on its own thread
 * and writes bones to the fake input component, even when no new record arrives. The tests
 * therefore keep delivering input and poll the latest bones until they meet a condition, instead
 * of expecting a result after one record. Resources have to be set before the controllers are
 * activated and must outlive them.
 */
#include "devicetestkit.h"

#include "vrcommon/animation/animevalcontext.h"
#include "vrcommon/animation/animresourcemanager.h"
#include "vrcommon/animation/bonetransform.h"
#include "vrcommon/animation/handskeleton.h"
#include "vrcommon/math/quaternion.h"
#include "vrcommon/resources/vrresources.h"

#include "support/privatefolders.h"
#include "support/waitfor.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

using devicetest::Description;
using devicetest::TrackingRecord;

constexpr vr::TrackedDeviceIndex_t k_unLeft = 1;
constexpr vr::TrackedDeviceIndex_t k_unRight = 2;
// The largest int8_t, which is an axis pushed all the way.
constexpr int8_t k_nFull = 127;

/// Controllers that draw hands, with the runtime's hand resources where the server puts them.
class HandAnimation : public devicetest::DeviceTest {
protected:
    HandAnimation() { UseResources(support::RuntimePath("resources")); }
    // The session belongs to the base class and would be destroyed after this class's members, so
    // the controllers have to be dropped by hand here.
    ~HandAnimation() override {
        // The evaluators' threads end before the resources do.
        session.controllers = {};
    }

    // May be called again to use another system root, but only before controllers exist, as they
    // would still be using the old manager. The two named paths point to the runtime whatever the
    // root is.
    void UseResources(const std::string& sSystemRoot) {
        m_pResources = std::make_unique<CVRResourcesLatest>();
        m_pResources->SetSystemResourcePath(sSystemRoot);
        m_pResources->RegisterNamedPath("halden", support::RuntimePath("drivers/halden/resources"));
        m_pResources->RegisterNamedPath("onyxacontroller",
                                        support::RuntimePath("resources/devices/onyxacontroller"));
        m_pManager = std::make_unique<CAnimResourceManager>(*m_pResources);
        session.pHandResources = m_pManager.get();
    }

    // The headset type is set before the devices are made, and each device gets its description
    // before it is activated. A failed ASSERT only leaves this helper, so the test body still goes
    // on.
    void AddControllers(const char* pchModel, const char* pchControllerType,
                        EClientHmdType eHeadset) {
        session.eHeadsetType = eHeadset;
        session.CreateHandDevices();
        const std::string sModel = pchModel;
        Receive(VTE_STATIC_PROPS_LEFT,
                Description((sModel + " (Left Controller)").c_str(), "L-1", pchControllerType));
        Receive(VTE_STATIC_PROPS_RIGHT,
                Description((sModel + " (Right Controller)").c_str(), "R-1", pchControllerType));
        ASSERT_EQ(session.controllers[0]->Activate(k_unLeft), vr::VRInitError_None);
        ASSERT_EQ(session.controllers[1]->Activate(k_unRight), vr::VRInitError_None);
    }
    void AddThumbRestControllers() {
        AddControllers("PICO 4", "pico_controller", ClientHmdType_Pico4);
    }
    void AddVeyraControllers() {
        AddControllers("Veyra Controller", "veyra_controller", ClientHmdType_Pico4);
    }

    /// Both hands get the same input.
    void Deliver(uint64_t ulClicked, uint64_t ulTouched, std::initializer_list<int> fullAxes) {
        // Each call makes a new frame number, so repeated input still arrives as a new record.
        TRLTrackingRecord_t record = TrackingRecord(++m_unFrame);
        for (TRLHandInputBlock_t& hand : record.hands) {
            hand.ulClickMask = ulClicked;
            hand.ulTouchMask = ulTouched;
            for (int nAxis : fullAxes)
                hand.axes[nAxis] = k_nFull;
        }
        session.DeliverTracking(record);
    }

    static const char* SkeletonName(int nHand) {
        return nHand == 1 ? "/input/skeleton/right" : "/input/skeleton/left";
    }
    vr::TrackedDeviceIndex_t Device(int nHand) { return nHand == 1 ? k_unRight : k_unLeft; }

    /// The hand's latest pose in a motion range; the bind pose until there is one.
    CAnimPose Latest(int nHand, vr::EVRSkeletalMotionRange eRange) {
        const CAnimSkeleton& skeleton = Skeleton(nHand == 1);
        CAnimPose pose(skeleton);
        const auto component = session.input.Copy(Container(Device(nHand)), SkeletonName(nHand));
        if (!component || !component->rangeBones.contains(eRange))
            return pose;
        const auto& bones = component->rangeBones.at(eRange);
        // The transform writes one entry per bone into a pose of fixed size, so any other count is
        // left out.
        if (bones.size() == static_cast<size_t>(HandBone_Count))
            std::ranges::transform(bones, pose.GetWritableTransforms().begin(), ToBoneTransform);
        return pose;
    }
    int Updates(int nHand) {
        const auto component = session.input.Copy(Container(Device(nHand)), SkeletonName(nHand));
        return component ? component->nSkeletonUpdates : 0;
    }

    // The skeleton must be loadable, as the result is dereferenced at once. With a reduced
    // resource folder, ask only for the hand that it holds.
    const CAnimSkeleton& Skeleton(bool bRightHand) {
        return *m_pManager->LoadSkeletonResource(FindDefaultSkeletonForHand(bRightHand).pchFile);
    }
    // Gives one frame of the authored right hand poses as a reference, by evaluating a command
    // list with a single sample. It is comparable with hand 1 only. The result is copied out of
    // the pool before the pooled pose is released, and a failure is reported but still yields the
    // bind pose.
    CAnimPose ControllerPose(int nFrame) {
        const auto* pPoses =
            m_pManager->LoadResource<CKeyframedDataResource>("touch_poses_right.glb", "halden");
        EXPECT_TRUE(pPoses);
        CAnimCommandList list;
        list.AddResultRef(list.AddSample(pPoses, nFrame));
        CAnimPosePool& pool = *m_pManager->GetPosePool(&Skeleton(true));
        const PooledPose pPose = CAnimEvalContext(list, pool).Run();
        EXPECT_TRUE(pPose);
        return pPose ? *pPose : CAnimPose(Skeleton(true));
    }

    // The largest rotation difference of a single joint, with nEnd excluded: differences of 0.1,
    // 0.4 and 0.2 give 0.4. Positions are ignored, and an empty range gives 0.
    static double MostTurned(const CAnimPose& a, const CAnimPose& b, int nFirst, int nEnd) {
        double flMost = 0;
        for (int nBone = nFirst; nBone < nEnd; ++nBone)
            flMost = std::max(flMost, Quaternion_AngleBetween(a.GetTransform(nBone).rotation,
                                                              b.GetTransform(nBone).rotation));
        return flMost;
    }

    /// Keeps delivering the input until the condition holds, as the headset keeps sending it.
    template <class Condition>
    bool DeliverUntil(uint64_t ulClicked, uint64_t ulTouched, std::initializer_list<int> fullAxes,
                      Condition&& condition) {
        // The condition is checked right after each delivery, often before the evaluator has seen
        // that input, so it has to be one that holds eventually.
        return support::WaitFor([&] {
            Deliver(ulClicked, ulTouched, fullAxes);
            return condition();
        });
    }

    /// The hand's pose once its four fingers hold still without input (the thumb of a hand
    /// without buttons touched keeps looking for them).
    CAnimPose Settled(int nHand, vr::EVRSkeletalMotionRange eRange) {
        CAnimPose previous = Latest(nHand, eRange);
        int nSeen = Updates(nHand);
        EXPECT_TRUE(DeliverUntil(0, 0, {}, [&] {
            if (Updates(nHand) < nSeen + 20) // a fifth of a second
                return false;
            nSeen = Updates(nHand);
            CAnimPose current = Latest(nHand, eRange);
            const bool bStill = MostTurned(previous, current, HandBone_IndexMetacarpal,
                                           HandBone_FirstAuxiliary) < 5e-3;
            previous = current;
            return bStill;
        }));
        return previous;
    }

    std::unique_ptr<CVRResourcesLatest> m_pResources;
    std::unique_ptr<CAnimResourceManager> m_pManager;
    uint32_t m_unFrame = 0;
};

constexpr int k_nIndexFirst = 7, k_nIndexEnd = 10; // the index finger's joints below its tip

TEST_F(HandAnimation, TheTriggerBendsTheIndexAndTheLeftHandMirrorsTheRight) {
    AddThumbRestControllers();
    const CAnimPose bind(Skeleton(true));
    // After a few updates Latest returns computed poses and no longer the bind pose it falls back
    // on.
    ASSERT_TRUE(support::WaitFor([&] { return Updates(0) > 2 && Updates(1) > 2; }));
    const CAnimPose open = Latest(1, vr::SkeletalMotionRange_WithController);

    // Trigger touched (input bit 2) and pulled all the way.
    constexpr uint64_t k_ulTriggerTouched = 1 << 2;
    // First the finger only has to leave the open pose; the next wait demands that it arrives at
    // the authored one.
    EXPECT_TRUE(DeliverUntil(0, k_ulTriggerTouched, {0}, [&] {
        return MostTurned(Latest(1, vr::SkeletalMotionRange_WithController), open, k_nIndexFirst,
                          k_nIndexEnd) > 0.3;
    }));
    const CAnimPose pulled = ControllerPose(24);
    EXPECT_TRUE(DeliverUntil(0, k_ulTriggerTouched, {0}, [&] {
        return MostTurned(Latest(1, vr::SkeletalMotionRange_WithController), pulled, k_nIndexFirst,
                          k_nIndexEnd) < 0.02;
    }));
    EXPECT_GT(
        MostTurned(Latest(1, vr::SkeletalMotionRange_WithController), bind, 0, HandBone_Count),
        0.3);

    // Both hands got the same input: once settled, the left is the right's mirror image.
    EXPECT_TRUE(DeliverUntil(0, k_ulTriggerTouched, {0}, [&] {
        CAnimPose mirrored = Latest(1, vr::SkeletalMotionRange_WithController);
        MirrorHandPose(mirrored);
        return MostTurned(Latest(0, vr::SkeletalMotionRange_WithController), mirrored, 0,
                          HandBone_Count) < 2e-3;
    }));
}

TEST_F(HandAnimation, AViveFocusControllersTriggerBendsTheIndexAsWell) {
    AddControllers("Vive Focus 3", "vive_focus3_controller", ClientHmdType_ViveFocusVision);
    ASSERT_TRUE(support::WaitFor([&] { return Updates(1) > 2; }));
    const CAnimPose open = Latest(1, vr::SkeletalMotionRange_WithController);
    // The same input as for the other controllers, bit 2 and axis 0, has to bend the finger by the
    // same amount.
    EXPECT_TRUE(DeliverUntil(0, 1 << 2, {0}, [&] {
        return MostTurned(Latest(1, vr::SkeletalMotionRange_WithController), open, k_nIndexFirst,
                          k_nIndexEnd) > 0.3;
    }));
}

TEST_F(HandAnimation, TouchingOnlyTheThumbRestBringsTheThumbOntoIt) {
    AddThumbRestControllers();
    const CAnimPose rest = ControllerPose(12);
    constexpr uint64_t k_ulThumbRestTouched = 1 << 4;
    // The range starts at the thumb and ends before the index finger, so only the thumb is
    // compared. Input bit 4 is the only touch given.
    EXPECT_TRUE(DeliverUntil(0, k_ulThumbRestTouched, {}, [&] {
        return MostTurned(Latest(1, vr::SkeletalMotionRange_WithController), rest,
                          HandBone_ThumbMetacarpal, HandBone_IndexMetacarpal) < 1e-3;
    }));
    // Shows that the target differs from the bind pose. Without this, a hand that never moved
    // could have passed the check above.
    EXPECT_GT(MostTurned(rest, CAnimPose(Skeleton(true)), HandBone_ThumbMetacarpal,
                         HandBone_IndexMetacarpal),
              0.05);
}

TEST_F(HandAnimation, EachFingerCurlOfTheVeyraControllerClosesThatFinger) {
    AddVeyraControllers();
    constexpr auto k_eRange = vr::SkeletalMotionRange_WithoutController;
    // The reference for all four fingers, so the hand must be fully open and still when it is
    // taken.
    const CAnimPose open = Settled(1, k_eRange);
    // The input that curls each finger: the trigger (axis 2) the index, the grip (axis 3) the
    // middle finger, axes 5 and 6 the ring and little fingers.
    constexpr int k_fingerAxes[] = {2, 3, 5, 6};
    // Each finger is measured at three joints from the one after its metacarpal. Finger 1, for
    // example, is axis 3 and starts at HandBone_MiddleMetacarpal + 1.
    constexpr int k_firstJoints[] = {HandBone_IndexMetacarpal + 1, HandBone_MiddleMetacarpal + 1,
                                     HandBone_RingMetacarpal + 1, HandBone_LittleMetacarpal + 1};
    const auto turned = [&](int nFinger) {
        return MostTurned(Latest(1, k_eRange), open, k_firstJoints[nFinger],
                          k_firstJoints[nFinger] + 3);
    };
    for (int nFinger = 0; nFinger < 4; ++nFinger) {
        // That finger closes, and more than any other.
        EXPECT_TRUE(DeliverUntil(0, 0, {k_fingerAxes[nFinger]},
                                 [&] {
                                     if (turned(nFinger) < 0.5)
                                         return false;
                                     // Other fingers may move along a little, but none as far as
                                     // the one whose axis is pushed.
                                     for (int nOther = 0; nOther < 4; ++nOther)
                                         if (nOther != nFinger && turned(nOther) >= turned(nFinger))
                                             return false;
                                     return true;
                                 }))
            << "finger " << nFinger;
        // The hand has to open again before the next axis is tried, or a finger still closed from
        // this round would spoil the comparison.
        EXPECT_LT(MostTurned(Settled(1, k_eRange), open, HandBone_IndexMetacarpal,
                             HandBone_FirstAuxiliary),
                  0.02)
            << "finger " << nFinger;
    }
}

TEST_F(HandAnimation, AMissingSkeletonLeavesThatHandWithoutAComponentAndTheOtherWorking) {
    namespace fs = std::filesystem;
    const std::string sRoot = TempPath("resources");
    // Builds a resource folder with all the animations but only the right hand's skeleton.
    fs::create_directories(sRoot + "/skeletons");
    fs::copy(support::RuntimePath("resources/anims"), sRoot + "/anims",
             fs::copy_options::recursive);
    const std::string sRightFile = FindDefaultSkeletonForHand(true).pchFile;
    fs::copy(support::RuntimePath("resources/skeletons/" + sRightFile),
             sRoot + "/skeletons/" + sRightFile);
    // Has to come before the controllers are added, so that activation looks for the skeletons in
    // the reduced folder.
    UseResources(sRoot);

    AddThumbRestControllers();
    // Activation still succeeds without the skeleton, and the left controller keeps its other
    // inputs such as the trigger.
    EXPECT_FALSE(Component(k_unLeft, "/input/skeleton/left"));
    EXPECT_TRUE(Component(k_unLeft, "/input/trigger/value"));
    const CAnimPose open = Latest(1, vr::SkeletalMotionRange_WithController);
    EXPECT_TRUE(DeliverUntil(0, 1 << 2, {0}, [&] {
        return MostTurned(Latest(1, vr::SkeletalMotionRange_WithController), open, k_nIndexFirst,
                          k_nIndexEnd) > 0.3;
    }));
}

TEST_F(HandAnimation, ADeactivatedControllerStopsReportingItsHand) {
    AddThumbRestControllers();
    ASSERT_TRUE(support::WaitFor([&] { return Updates(0) > 2; }));
    session.controllers[0]->Deactivate();
    // Read after Deactivate has returned, so an update that was finishing during the call is
    // already counted.
    const int nUpdates = Updates(0);
    // The right hand's evaluator keeps running meanwhile.
    const int nRightUpdates = Updates(1);
    // The right hand serves as a clock: while it makes more than three further updates, a left
    // evaluator that was still running would have had time to report.
    ASSERT_TRUE(support::WaitFor([&] { return Updates(1) > nRightUpdates + 3; }));
    EXPECT_EQ(Updates(0), nUpdates);
}

} // namespace
