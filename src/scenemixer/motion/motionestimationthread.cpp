#include "scenemixer/motion/motionestimationthread.h"

#include "vrcore/log.h"
#include "vrcore/timer.h"

#include <algorithm>
#include <utility>

namespace LiquidVR {

CMotionEstimationThread::CMotionEstimationThread(IALVRMotionEstimator& estimator,
                                                 std::array<MotionOutput_t, 2>& outputs)
    : m_estimator(estimator), m_outputs(outputs) {
    SetName("LiquidVR::MotionEstimationThread");
    // Created signalled: no eye has an estimation on its way.
    for (CThreadEvent& event : m_doneEvents)
        event.Set();
}

CMotionEstimationThread::~CMotionEstimationThread() {
    m_bStop = true;
    m_workEvent.Set();
    Join();
}

float CMotionEstimationThread::GetAverageDuration() {
    const std::scoped_lock lock(m_criticalSection);
    return m_flAverage;
}

int CMotionEstimationThread::Run() {
    SetPriority(k_nThreadPriorityTimeCritical);
    for (;;) {
        m_workEvent.Wait();
        if (m_bStop)
            return 0;
        // Taken before any eye is done: an eye that is done is submitted again while the last
        // one's estimation is still on its way, and would time the pair from that submission.
        const double flSubmitTime = GetSubmitTime();
        // The pair's time is in before its last eye is done, for a reader that waits for that.
        const uint32_t unLast = static_cast<uint32_t>(m_outputs.size()) - 1;
        for (uint32_t unEye = 0; unEye < unLast; ++unEye) {
            if (Collect(unEye))
                m_doneEvents[unEye].Set();
        }
        const bool bLastCollected = Collect(unLast);
        RecordDuration(flSubmitTime);
        if (bLastCollected)
            m_doneEvents[unLast].Set();
    }
}

double CMotionEstimationThread::GetSubmitTime() {
    const std::scoped_lock lock(m_criticalSection);
    return m_flSubmitTime;
}

void CMotionEstimationThread::RecordDuration(double flSubmitTime) {
    const std::scoped_lock lock(m_criticalSection);
    const auto flDuration =
        static_cast<float>(std::min(GetSecondsSinceStart() - flSubmitTime, 0.016));
    m_flTotal += flDuration - m_durations[m_unDurationIndex];
    m_durations[m_unDurationIndex] = flDuration;
    m_unDurationIndex = (m_unDurationIndex + 1) % k_unSamples;
    m_flAverage = m_flTotal / k_unSamples;
}

bool CMotionEstimationThread::Collect(uint32_t unEye) {
    MotionOutput_t& output = m_outputs[unEye];
    IALVRMotionQuery* pQuery = nullptr;
    {
        const std::scoped_lock lock(m_criticalSection);
        if (!output.pBuffer)
            return false;
        pQuery = std::exchange(output.pQuery, nullptr);
    }
    // The query waits for the estimation. The render thread leaves the eye alone until its done
    // event is set, and must not wait for the estimation through the critical section: it takes
    // that to read the other eye's vectors and the estimation time, with a deadline of its own.
    bool bFailed = false;
    if (pQuery) {
        if (const ALVR_RESULT nResult = m_estimator.QueryMotionVectors(pQuery)) {
            LogInfo("Error: LiquidVR failed to query motion vectors (%d)\n", nResult);
            bFailed = true;
        }
        pQuery->Release();
    }
    if (bFailed) {
        const std::scoped_lock lock(m_criticalSection);
        output.bValid = false;
    }
    return true;
}

} // namespace LiquidVR
