// One cycle of a streamed controller's hand: the logic's update, the poses with and without the
// controller, their evaluation and their bones as the driver input interface takes them.

#include "support/figure.h"

#include "vrcommon/animation/animevalcontext.h"
#include "vrcommon/animation/animresourcemanager.h"
#include "vrcommon/handpose/handposelogic_oculustouch.h"
#include "vrcommon/resources/vrresources.h"

#include <array>
#include <cmath>
#include <stdexcept>

namespace {

constexpr int k_nCycles = 200;
constexpr float k_flCycleSeconds = 0.01f;

using Bones = std::array<vr::VRBoneTransform_t, HandBone_Count>;

/// Runs the list and converts its pose into the bones.
void EvaluateInto(CAnimCommandList& list, CAnimCommandList::Index last, CAnimPosePool& pool,
                  Bones& bones) {
    list.AddResultRef(list.AddResultPassThrough(last));
    const PooledPose pPose = CAnimEvalContext(list, pool).Run();
    if (!pPose)
        throw std::runtime_error("a hand pose did not evaluate");
    for (int nBone = 0; nBone < HandBone_Count; ++nBone)
        bones[nBone] = BoneTransformFromPose(pPose->GetTransform(nBone));
}

} // namespace

/// A left hand on a two-button controller whose trigger, grip and stick move every cycle. The
/// floor is the least that a cycle reports: one stored frame for each range, mirrored.
BENCH_FIGURE(tethra_hand_pose_cycle_us, 20) {
    CVRResourcesLatest resources;
    resources.SetSystemResourcePath(support::RuntimePath("resources"));
    resources.RegisterNamedPath("halden", support::RuntimePath("drivers/halden/resources"));
    CAnimResourceManager manager(resources);
    const CAnimSkeleton* pRight =
        manager.LoadSkeletonResource(FindDefaultSkeletonForHand(true).pchFile);
    const CAnimSkeleton* pLeft =
        manager.LoadSkeletonResource(FindDefaultSkeletonForHand(false).pchFile);
    const auto* pPoses = manager.LoadResource<CKeyframedDataResource>(k_pchHandPosesFile);
    if (!pRight || !pLeft || !pPoses)
        throw std::runtime_error("the hand resources are missing");

    CHandPoseLogic_OculusTouch logic(manager);
    logic.Init(*pRight, 0);
    CAnimPosePool pool(*pLeft);
    CAnimCommandList list;
    Bones bones{};
    int nCycle = 0;

    const auto cycles = [&] {
        for (int i = 0; i < k_nCycles; ++i, ++nCycle) {
            const float flPhase = static_cast<float>(nCycle % 100) / 100;
            logic.SetTrigger(flPhase);
            logic.SetGrip(1 - flPhase);
            logic.SetJoystick(std::sin(flPhase * 6.28f), std::cos(flPhase * 6.28f));
            logic.SetButtons(
                nCycle % 50 < 25 ? uint32_t{CHandPoseLogic_OculusTouch::Clicked_Thumbstick} : 0,
                CHandPoseLogic_OculusTouch::Touched_Thumbstick);
            logic.Update(k_flCycleSeconds);
            list.Clear();
            EvaluateInto(list, logic.BuildPoseWithController(list), pool, bones);
            list.Clear();
            EvaluateInto(list, logic.BuildPoseWithoutController(list), pool, bones);
            bench::KeepAlive(bones);
        }
    };
    const auto storedFrames = [&] {
        for (int i = 0; i < k_nCycles; ++i) {
            for (const int nFrame : {HandPoseFrame_GripLimit, HandPoseFrame_Open}) {
                list.Clear();
                EvaluateInto(list, list.AddSample(pPoses, nFrame), pool, bones);
            }
            bench::KeepAlive(bones);
        }
    };
    bench::Measurement_t measurement = bench::CompareTimes(cycles, storedFrames, k_nCycles);
    measurement.flMeasured /= 1000;
    measurement.flFloor /= 1000;
    measurement.pchUnit = "us";
    return measurement;
}
