#include "scenemixer/motion/motionestimationthread.h"

#include "vrcore/log.h"
#include "vrcore/timer.h"

#include <algorithm>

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
        const std::scoped_lock lock(m_criticalSection);
        for (uint32_t unEye = 0; unEye < m_outputs.size(); ++unEye) {
            MotionOutput_t& output = m_outputs[unEye];
            if (!output.pBuffer)
                continue;
            if (output.pQuery) {
                if (const ALVR_RESULT nResult = m_estimator.QueryMotionVectors(output.pQuery)) {
                    LogInfo("Error: LiquidVR failed to query motion vectors (%d)\n", nResult);
                    output.bValid = false;
                }
                output.pQuery->Release();
                output.pQuery = nullptr;
            }
            m_doneEvents[unEye].Set();
        }
        const auto flDuration =
            static_cast<float>(std::min(GetSecondsSinceStart() - m_flSubmitTime, 0.016));
        m_flTotal += flDuration - m_durations[m_unDurationIndex];
        m_durations[m_unDurationIndex] = flDuration;
        m_unDurationIndex = (m_unDurationIndex + 1) % k_unSamples;
        m_flAverage = m_flTotal / k_unSamples;
    }
}

} // namespace LiquidVR
