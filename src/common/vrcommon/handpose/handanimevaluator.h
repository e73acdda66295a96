#pragma once

#include "tandril/driverinput.h"
#include "vrcommon/animation/animpose.h"
#include "vrcommon/handpose/ihandposelogic.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CAnimResourceManager;

/// The skeletal input component of a controller that shows a hand. It is created with the
/// logic's grip-limit pose; then a thread of its own, about every 10 ms, has the logic turn the
/// latest inputs into a pose with the controller and one without, and reports both.
///
/// The logic draws right hands; a left hand gets their mirror images.
class HandAnimEvaluator {
public:
    static constexpr int k_nRightHand = 1;
    static constexpr int k_nLeftHand = 0;

    /// Leaves the hand without a component, and starts no thread, when its skeleton file is
    /// missing or unsound.
    HandAnimEvaluator(vr::IVRDriverInput& input, vr::PropertyContainerHandle_t ulContainer,
                      std::unique_ptr<IHandPoseLogic> pLogic, int nHand,
                      CAnimResourceManager& resources);
    ~HandAnimEvaluator();
    HandAnimEvaluator(const HandAnimEvaluator&) = delete;
    HandAnimEvaluator& operator=(const HandAnimEvaluator&) = delete;

    /// 0 while there is none.
    vr::VRInputComponentHandle_t GetComponent() const { return m_ulComponent; }

    /// Named for a debugger.
    static constexpr char k_pchThreadName[] = "HandAnimEvaluator";
    static constexpr auto k_cycle = std::chrono::milliseconds(10);
    static constexpr float k_flEvaluationStep = 1 / 90.0f;

private:
    bool LoadSkeletons(CAnimResourceManager& resources);
    void CreateComponent(vr::PropertyContainerHandle_t ulContainer);
    void Run();
    void RunCycle(float flTimeStep);

    /// Runs the list, mirrored for a left hand, into the transform array. False when it gave no
    /// pose, which leaves the array as it was.
    bool EvaluateInto(CAnimCommandList::Index last);

    void EvaluateAndReport(CAnimCommandList::Index last, vr::EVRSkeletalMotionRange eRange);

    vr::IVRDriverInput& m_input;
    int m_nHand;
    std::unique_ptr<IHandPoseLogic> m_pLogic;

    const CAnimSkeleton* m_pSkeleton = nullptr;
    const CAnimSkeleton* m_pRightSkeleton = nullptr;
    const CAnimSkeleton* m_pLeftSkeleton = nullptr;
    std::unique_ptr<CAnimPosePool> m_pPosePool;
    CAnimCommandList m_list;
    std::vector<vr::VRBoneTransform_t> m_transforms;
    vr::VRInputComponentHandle_t m_ulComponent = 0;

    std::mutex m_stopMutex;
    std::condition_variable m_stopChanged;
    bool m_bStop = false;
    std::thread m_thread;
};
