/*
 * Feeds one hand's skeleton to the driver input interface from a background thread. The
 * constructor loads the skeletons, readies the logic, evaluates a first pose and creates the
 * component before it starts the thread, so from then on the command list and the transform array
 * belong to that thread alone. Each cycle updates the logic once, then fills and runs the list
 * twice, once per motion range. The destructor raises a stop flag and joins.
 */
#include "vrcommon/handpose/handanimevaluator.h"

#include "vrcommon/animation/animevalcontext.h"
#include "vrcommon/animation/animresourcemanager.h"
#include "vrcore/log.h"
#include "vrcore/thread.h"

#include <future>

HandAnimEvaluator::HandAnimEvaluator(vr::IVRDriverInput& input,
                                     vr::PropertyContainerHandle_t ulContainer,
                                     std::unique_ptr<IHandPoseLogic> pLogic, int nHand,
                                     CAnimResourceManager& resources)
    : m_input(input), m_nHand(nHand), m_pLogic(std::move(pLogic)) {
    if (!m_pLogic || !LoadSkeletons(resources))
        return;

    m_pPosePool = std::make_unique<CAnimPosePool>(*m_pSkeleton);
    m_transforms.assign(m_pSkeleton->GetBoneCount(), vr::VRBoneTransform_t{});
    // The logic gets the right skeleton even for a left hand, since it poses right hands only.
    // This has to come before CreateComponent, which already asks the logic for a pose.
    m_pLogic->Init(*m_pRightSkeleton, m_nHand);
    CreateComponent(ulContainer);

    std::promise<void> started;
    m_thread = std::thread([this, &started] {
        SetCurrentThreadDescription(k_pchThreadName);
        started.set_value();
        Run();
    });
    // The lambda uses started by reference, so the constructor must not leave before the thread
    // has signalled.
    started.get_future().wait();
}

HandAnimEvaluator::~HandAnimEvaluator() {
    if (m_thread.joinable()) {
        {
            // Set under the mutex so that Run cannot test the flag, miss the notification and then
            // sleep out its wait.
            const std::scoped_lock lock(m_stopMutex);
            m_bStop = true;
        }
        m_stopChanged.notify_all();
        m_thread.join();
    }
}

// Fails unless the right skeleton and the hand's own are both there and the latter has the bone
// count of its table entry. A right hand can do without the left skeleton.
bool HandAnimEvaluator::LoadSkeletons(CAnimResourceManager& resources) {
    const auto load = [&](bool bRightHand) {
        return resources.LoadSkeletonResource(FindDefaultSkeletonForHand(bRightHand).pchFile);
    };
    m_pRightSkeleton = load(true);
    m_pLeftSkeleton = load(false);
    m_pSkeleton = m_nHand == k_nRightHand ? m_pRightSkeleton : m_pLeftSkeleton;
    const DefaultSkeleton_t& entry = FindDefaultSkeletonForHand(m_nHand == k_nRightHand);
    return m_pSkeleton && m_pRightSkeleton && m_pSkeleton->GetBoneCount() == entry.nBoneCount;
}

void HandAnimEvaluator::CreateComponent(vr::PropertyContainerHandle_t ulContainer) {
    const bool bRight = m_nHand == k_nRightHand;
    m_list.Clear();
    EvaluateInto(m_pLogic->BuildGripLimitPose(m_list));

    const vr::EVRInputError eError = m_input.CreateSkeletonComponent(
        ulContainer, bRight ? "/input/skeleton/right" : "/input/skeleton/left",
        FindDefaultSkeletonForHand(bRight).pchPath, "/pose/raw",
        static_cast<vr::EVRSkeletalTrackingLevel>(m_pLogic->GetSkeletalTrackingLevel()),
        m_transforms.data(), static_cast<uint32_t>(m_transforms.size()), &m_ulComponent);
    if (eError != vr::VRInputError_None) {
        LogWithLevel(LogLevel_Info, "Onyxa Controller CreateSkeletonComponent failed.  Error: %i\n",
                     static_cast<int>(eError));
        // The thread still starts with the handle at 0, but Run then skips the work of each cycle.
        m_ulComponent = 0;
    }
}

void HandAnimEvaluator::Run() {
    using Clock = std::chrono::steady_clock;
    Clock::time_point previous = Clock::now();
    std::unique_lock lock(m_stopMutex);
    while (!m_bStop) {
        lock.unlock();
        const Clock::time_point now = Clock::now();
        // Measured from start to start, so the wait is included: 2 ms of work and the 10 ms wait
        // give a step of about 12 ms.
        const float flTimeStep = std::chrono::duration<float>(now - previous).count();
        previous = now;
        if (m_ulComponent != 0)
            RunCycle(flTimeStep);
        lock.lock();
        m_stopChanged.wait_until(lock, Clock::now() + k_cycle, [this] { return m_bStop; });
    }
}

void HandAnimEvaluator::RunCycle(float flTimeStep) {
    m_pLogic->Update(flTimeStep);
    m_list.Clear();
    EvaluateAndReport(m_pLogic->BuildPoseWithController(m_list),
                      vr::SkeletalMotionRange_WithController);
    m_list.Clear();
    EvaluateAndReport(m_pLogic->BuildPoseWithoutController(m_list),
                      vr::SkeletalMotionRange_WithoutController);
}

bool HandAnimEvaluator::EvaluateInto(CAnimCommandList::Index last) {
    // This is the one step that differs between the hands; the conversion below is the same for
    // both.
    if (m_nHand != k_nRightHand)
        last = m_list.AddResultPassThrough(last);
    m_list.AddResultRef(last);
    const PooledPose pPose = CAnimEvalContext(m_list, *m_pPosePool).Run();
    if (!pPose)
        return false;
    for (size_t unBone = 0; unBone < m_transforms.size(); ++unBone)
        m_transforms[unBone] = BoneTransformFromPose(pPose->GetTransform(static_cast<int>(unBone)));
    return true;
}

void HandAnimEvaluator::EvaluateAndReport(CAnimCommandList::Index last,
                                          vr::EVRSkeletalMotionRange eRange) {
    if (!EvaluateInto(last)) {
        // The array still holds the pose reported last, perhaps for the other motion range, so it
        // is overwritten with the bind pose of the hand's own skeleton.
        for (size_t unBone = 0; unBone < m_transforms.size(); ++unBone) {
            m_transforms[unBone] =
                BoneTransformFromPose(m_pSkeleton->GetBindTransform(static_cast<int>(unBone)));
        }
    }
    m_input.UpdateSkeletonComponent(m_ulComponent, eRange, m_transforms.data(),
                                    static_cast<uint32_t>(m_transforms.size()));
}
